// The Direct3D 9 device drawn on the CPU: every state, resource and call the show uses, with
// the GL device's conventions (see d3d9.h), drawn by our own rasteriser over a pool of
// threads. Effect passes run the C++ programs kept beside the effect files (cpu_program.h);
// the fixed-function stages run the device's own (fixed_function.h). A texture format, state
// value or program the device does not draw is refused where it is made or set, with a
// message on standard error naming it.
//
// Pictures stay in memory: headless windows keep the back buffer where a read-back finds it;
// X11 windows and Wayland surfaces are shown each picture at Present by a presenter per head
// (platform/present/ makes it), placed as the GL device places its heads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/cpu/cpu_resources.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_state.h"
#include "platform/d3d9/display.h"
#include "platform/d3d9/frame_profiler.h"
#include "platform/present/picture_presenter.h"

namespace kestravo {

class CpuDevice final
    : public DeviceState<CpuSurface, CpuTexture, CpuVertexBuffer, CpuShaderProgram>,
      public ProfiledRenderer {
  public:
    // Largest width or height of any surface: the GL device's own limit.
    static constexpr UINT MAX_SURFACE_SIZE = 8192;

    // A device with one swap chain per parameter block (sizes and formats already settled),
    // head i on adapter firstAdapter + i; null, with the reason in *why, when it cannot be
    // made. A device for an adapter group also covers monitors added later.
    static CpuDevice* create(const std::vector<D3DPRESENT_PARAMETERS>& heads, UINT firstAdapter,
                             bool adapterGroup, std::string* why);

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, void* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, void* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void* sharedHandle) override;
    HRESULT Clear(DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                    const void* dirtyRegion) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override;
    UINT GetNumberOfSwapChains() override { return UINT(swapChains_.size()); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount,
                                   UINT primitiveCount, const void* indexData, bool index32,
                                   const void* vertexData, UINT stride) override;
    HRESULT CreateShaderProgram(const char* vertexSource, const char* fragmentSource,
                                IShaderProgram** program, std::string* errors) override;
    HRESULT SetShaderFloats(int location, const float* values, int count) override;
    HRESULT SetShaderSampler(int location, DWORD stage) override;
    HRESULT ReadSurfacePixels(IDirect3DSurface9* surface, D3DCOLOR* pixels) override;

    // Draws what is queued (the frame profile charges each pass with its own drawing).
    void finishDraws() { core_->rasteriser.finish(); }
    void finishWork() override { finishDraws(); }
    std::uint64_t pixelsWritten() const override { return core_->rasteriser.pixelsWritten(); }
    std::vector<double> threadBusyMs() const override { return core_->pool.busyMs(); }
    // The picture of a colour surface as it is now (queued draws drawn), rows top first.
    const std::uint32_t* picture(IDirect3DSurface9* surface);

  private:
    CpuDevice();
    ~CpuDevice() override;

    // False once the X display is lost: calls on targets, scenes and resources then fail.
    bool ready() override { return !isDisplayLost(); }
    void stateChanging(StateChange change, DWORD index) override;
    bool makeSwapChains(const std::vector<D3DPRESENT_PARAMETERS>& heads);
    void releaseSwapChains();
    void restoreDefaults();
    CpuSurface* makeColourSurface(UINT width, UINT height, D3DFORMAT format, DWORD usage);

    // Before a draw: the target, and the shading of the current program and states; false
    // when nothing can be drawn.
    bool prepareDraw();
    // True when the fixed-function draw being prepared is a tinted texture added or put in
    // place (see CpuShading::tintedTexture).
    bool isTintedTexture() const;
    // Runs the vertex program over vertices (stride bytes apart) into the rasteriser's queue;
    // returns the queue's index of the first.
    std::uint32_t transformVertices(const std::uint8_t* vertices, std::size_t count, UINT stride);
    // Queues the triangles of a primitive type over the vertices queued from index queued on
    // (by the indexes given, less the index of the first vertex transformed).
    template <typename Index>
    void assemble(D3DPRIMITIVETYPE type, std::size_t vertexCount, const Index* indexes,
                  std::size_t firstIndex, std::uint32_t queued);

    std::shared_ptr<CpuCore> core_;
    std::vector<D3DPRESENT_PARAMETERS> heads_;
    UINT firstAdapter_ = 0;
    bool adapterGroup_ = false;
    std::vector<CpuSwapChain*> swapChains_;
    std::vector<std::unique_ptr<PicturePresenter>> presenters_;  // one per swap chain
    CpuSurface* autoDepth_ = nullptr;
    CpuShaderProgram* fixedFunction_ = nullptr;
    bool targetDirty_ = true;
    // The shading's states, samplers and program must be made anew at the next draw (its
    // uniforms are taken at every draw).
    bool shadingDirty_ = true;
    CpuShading shading_;
};

}  // namespace kestravo
