// A graphics device without GL for tests: every call is recorded with its name and arguments,
// states are kept so that Get* returns what was set, and the objects it hands out (textures,
// surfaces, vertex buffers, swap chains, shader programs) are lightweight stand-ins that keep
// their bytes in memory.
//
// Arguments are recorded as numbers in call order: enumerations and DWORDs by value, floats
// exactly, objects by their id (objectId(); 0 for null), pointers to records by their fields
// (SetTransform: the state, then the sixteen floats row by row). Draw calls also copy their
// vertices (and indexes) and the render states in force, so tests can inspect what was drawn.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_state.h"
#include "platform/d3d9/display.h"
#include "platform/system/ref_counted.h"

namespace kestravo {

struct RecordedCall {
    std::string name;
    std::vector<double> args;
    HRESULT result = S_OK;

    // Draws only: the vertex format and stride, the vertex bytes (from vertex 0 of the data
    // given, or from startVertex of the stream for DrawPrimitive), the indexes of an indexed
    // draw, the render states and the texture of stage 0 (its id) at the time of the draw.
    DWORD fvf = 0;
    UINT stride = 0;
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint32_t> indices;
    std::array<DWORD, D3DRS_COUNT> renderStates{};
    UINT texture0 = 0;

    // "SetRenderState(D3DRS_ZENABLE,1)": state names spelled out, numbers as recorded.
    std::string text() const;
    UINT vertexCount() const { return stride == 0 ? 0 : UINT(vertices.size() / stride); }
    // Vertex i read as a vertex structure of the caller's (its size should equal stride).
    template <typename Vertex>
    Vertex vertex(UINT i) const {
        Vertex v{};
        std::memcpy(&v, vertices.data() + std::size_t(i) * stride, sizeof(Vertex));
        return v;
    }
};

// Number of vertices a draw of primitiveCount primitives of the type uses.
UINT verticesForPrimitives(D3DPRIMITIVETYPE type, UINT primitiveCount);

class RecordingDevice : public DeviceState<IDirect3DSurface9, IDirect3DTexture9,
                                           IDirect3DVertexBuffer9, IShaderProgram> {
    using Base =
        DeviceState<IDirect3DSurface9, IDirect3DTexture9, IDirect3DVertexBuffer9, IShaderProgram>;

  public:
    // The implicit swap chains (one per head) get back buffers of the parameters' size
    // (640 x 480 when zero); an automatic D16 depth surface is made when asked for.
    explicit RecordingDevice(const D3DPRESENT_PARAMETERS& parameters, UINT swapChainCount = 1);
    // One swap chain per parameter block, each with its own back buffer size.
    explicit RecordingDevice(const std::vector<D3DPRESENT_PARAMETERS>& heads);
    ~RecordingDevice() override;

    // --- inspection
    const std::vector<RecordedCall>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // Every call's text, one per line.
    std::string log() const;
    // The calls with this name, in order; how many there were; the last one (null if none).
    std::vector<const RecordedCall*> callsNamed(const std::string& name) const;
    int countCalls(const std::string& name) const;
    const RecordedCall* lastCall(const std::string& name) const;
    // Names of all calls in order, optionally without the Get* calls.
    std::vector<std::string> callNames(bool withGetters = true) const;

    // The id objects of this device are recorded by (0 for null or a foreign object).
    static UINT objectId(const IUnknownLike* object);
    // Device objects alive (created by any recording device and not yet fully released).
    static int liveObjects();

    // --- fault injection: the next `times` calls with this name fail with E_FAIL (creation
    // calls then hand out nothing). Failed calls are recorded with their result.
    void failNext(const std::string& name, int times = 1);
    // Every call with this name fails until clearFailures().
    void failAlways(const std::string& name);
    void clearFailures();

    // --- current state: renderState(), texture() and the others of DeviceState, and
    // uniform values last set per location of the current program (SetShaderFloats).
    const std::map<int, std::vector<float>>& shaderFloats() const { return shaderFloats_; }
    const std::map<int, DWORD>& shaderSamplers() const { return shaderSamplers_; }

    // --- IDirect3DDevice9
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, void* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, void* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void* sharedHandle) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT Clear(DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                    const void* dirtyRegion) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override;
    UINT GetNumberOfSwapChains() override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DXMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DXMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount,
                                   UINT primitiveCount, const void* indexData, bool index32,
                                   const void* vertexData, UINT stride) override;
    HRESULT CreateShaderProgram(const char* vertexSource, const char* fragmentSource,
                                IShaderProgram** program, std::string* errors) override;
    HRESULT SetShaderProgram(IShaderProgram* program) override;
    HRESULT SetShaderFloats(int location, const float* values, int count) override;
    HRESULT SetShaderSampler(int location, DWORD stage) override;
    // Surfaces keep pixels in memory: Clear and ColorFill fill them (whole or by rectangle),
    // StretchRect copies them nearest-pixel; draws leave them alone.
    HRESULT ReadSurfacePixels(IDirect3DSurface9* surface, D3DCOLOR* pixels) override;

  protected:
    void stateChanging(StateChange change, DWORD index) override;

  private:
    class Surface;
    class Texture;
    class VertexBuffer;
    class SwapChain;
    class Program;

    RecordedCall& record(const char* name, std::vector<double> args);
    // Fails a call made to fail; any other is done and recorded with its result.
    template <typename Perform>
    HRESULT recorded(RecordedCall& call, Perform perform);
    // A draw's record, with the vertex format, stride, render states and stage 0 texture.
    RecordedCall& recordDraw(const char* name, std::vector<double> args, UINT stride);
    // True when the call (just recorded) is to fail; marks its record.
    bool shouldFail(RecordedCall& call);
    void makeImplicitObjects(const std::vector<D3DPRESENT_PARAMETERS>& heads);
    void releaseObjects();
    void resetAllStates();

    std::vector<RecordedCall> calls_;
    std::map<std::string, int> failNext_;
    std::map<std::string, bool> failAlways_;

    D3DPRESENT_PARAMETERS parameters_;
    UINT swapChainCount_;
    std::vector<SwapChain*> swapChains_;
    Surface* autoDepth_ = nullptr;

    std::map<int, std::vector<float>> shaderFloats_;
    std::map<int, DWORD> shaderSamplers_;
};

// The Direct3D object of the recording device: the adapters it is given, caps with pixel
// shader 1.1 support (or the ones given), and CreateDevice making RecordingDevices (one
// swap chain per adapter for an adapter-group device, sized by its parameter block; a
// full-screen size that is no mode of the monitor fails). Calls are recorded like the device's.
class RecordingDirect3D : public RefCounted<IDirect3D9> {
  public:
    explicit RecordingDirect3D(std::vector<AdapterInfo> adapters);

    const std::vector<RecordedCall>& calls() const { return calls_; }
    void setCaps(const D3DCAPS9& caps) { caps_ = caps; }
    void failNext(const std::string& name, int times = 1) { failNext_[name] += times; }
    // The device most recently created (owned by whoever called CreateDevice).
    RecordingDevice* lastDevice() const { return lastDevice_; }

    UINT GetAdapterCount() override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                             D3DDISPLAYMODE* mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

  private:
    bool recordAndCheck(const char* name, std::vector<double> args);

    std::vector<AdapterInfo> adapters_;
    D3DCAPS9 caps_;
    std::vector<RecordedCall> calls_;
    std::map<std::string, int> failNext_;
    RecordingDevice* lastDevice_ = nullptr;
};

// While on, Direct3DCreate9 returns a RecordingDirect3D over the current adapters (see
// display.h) instead of the GL one, so code that makes its own device can be tested.
void useRecordingDevices(bool on);
bool recordingDevicesInUse();

}  // namespace kestravo
