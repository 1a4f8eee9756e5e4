// Inside the platform layer only: the Direct3D 9 device on OpenGL 3.3 core. Every target is a
// framebuffer object holding its top row in GL's row 0; swap chains copy their back buffer
// into their window at Present. States are kept as Direct3D values and turned into GL state
// just before a draw, only where they changed.
//
// Draws with a shader program whose order cannot change the picture (added with ONE/ONE, or
// blended by MAX or MIN, writing no depth) are held back and merged: draws of the same vertex
// buffer geometry become instances of one draw, each with its own copy of the program's float
// uniforms; triangles from memory are appended to one list. Held draws are grouped by the
// textures they sample and sent, one GL draw per group, before anything that could change
// their result: another state, program, target, a clear or copy, a read-back, a present, a
// draw that cannot be merged, a lock of a resource. Screen quads drawn without a program are
// held the same way and fused into one pass (see screen_quad_fusion.h); they keep the render
// states they were drawn with, so a state switched off and on between them sends nothing.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_defaults.h"
#include "platform/d3d9/device_state.h"
#include "platform/d3d9/draw_batch.h"
#include "platform/d3d9/fixed_function_programs.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/gl_resources.h"
#include "platform/d3d9/screen_quad_fusion.h"

namespace kestravo {

class GlDevice final : public DeviceState<GlSurface, GlTexture, GlVertexBuffer, GlShaderProgram>,
                       private HeldDraws {
  public:
    // Makes a device with one swap chain per parameter block (sizes and formats already
    // settled by the caller), head i on adapter firstAdapter + i; null when GL cannot make its
    // targets or windows. A device for an adapter group also covers monitors added later.
    static GlDevice* create(std::shared_ptr<GlContext> context,
                            const std::vector<D3DPRESENT_PARAMETERS>& heads, UINT firstAdapter,
                            bool adapterGroup = false);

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

    // Largest width or height of any surface.
    static UINT maxSurfaceSize(const GlContext& context);

    // Merging of draws: on unless the environment has KESTRAVO_NO_BATCH=1. Turning it off
    // sends what is held.
    void setDrawMerging(bool on);
    // Fusing screen quads (see screen_quad_fusion.h): on unless the environment has
    // KESTRAVO_NO_FUSION=1. Turning it off sends what is held.
    void setQuadFusion(bool on);
    // GL draw calls made so far.
    std::uint64_t glDrawCount() const { return glDraws_; }
    // Runs GL work of its own on the device's context (the profiler's yardstick): the held
    // draws go out first, and the next draw sets every state of the device again.
    void runBeside(const std::function<void(GlBindings&)>& work);

  private:
    explicit GlDevice(std::shared_ptr<GlContext> context);
    ~GlDevice() override;

    // True when GL calls can be made (display not lost, context current).
    bool ready() override;
    // Sends the held draws before a state they depend on changes; marks what the next draw
    // must set again.
    void stateChanging(StateChange change, DWORD index) override;
    bool makeSwapChains(const std::vector<D3DPRESENT_PARAMETERS>& heads);
    void releaseSwapChains();
    void restoreDefaults();
    bool makeFixedFunctionPrograms();
    FixedFunctionState fixedFunctionState() const;
    GlSurface* makeColourSurface(UINT width, UINT height, D3DFORMAT format, DWORD usage);

    // Before a draw: target, render states, program and its uniforms, textures and samplers.
    bool prepareDraw(GlShaderProgram* program, DWORD fvf);
    // Holding draws back: true when the draw was taken into the batch.
    bool orderFree();
    bool holdInstance(GLenum mode, UINT first, UINT count);
    bool holdTriangles(D3DPRIMITIVETYPE type, const void* vertices, UINT count, UINT stride);
    // Sends the draws held by any device of the context.
    void sendHeld() { context_->sendHeldDraws(); }
    void sendHeldDraws() override;
    void sendInstances();
    void sendTriangles();
    bool holdScreenQuad(D3DPRIMITIVETYPE type, const void* vertices, UINT count, UINT stride);
    void sendFusedQuads();
    void drawFusedGroup(const FusedGroup& group);
    void drawLoneQuad(const ScreenQuad& quad);
    void bindGroupTextures(const StageTextures& textures);
    void setConstantAttributes();
    void applyRenderStates();
    void applyFixedFunction();
    void applyTextures();
    GLuint samplerFor(const SamplerStates& states);
    // Copies vertices (and indexes) into the streaming buffers; returns the first vertex.
    GLint streamVertices(const void* data, std::size_t bytes, UINT stride);
    GLintptr streamIndexes(const void* data, std::size_t bytes);
    GLuint streamVertexArray(DWORD fvf, UINT stride);
    void targetSize(float* width, float* height) const;

    std::shared_ptr<GlContext> context_;
    std::vector<D3DPRESENT_PARAMETERS> heads_;
    UINT firstAdapter_ = 0;
    bool adapterGroup_ = false;
    std::vector<GlSwapChain*> swapChains_;
    GlSurface* autoDepth_ = nullptr;

    // What has changed since the last draw.
    bool targetDirty_ = true;
    bool renderStatesDirty_ = true;
    bool transformDirty_ = true;
    unsigned texturesDirty_ = ~0u;

    // The fixed-function programs and world x view x projection for them.
    FixedFunctionPrograms fixedPrograms_;
    D3DXMATRIX fixedTransform_{};
    // A draw with colours or texture coordinates in its vertices leaves GL's constant values
    // for them undefined; the next draw without them sets them again.
    DWORD staleAttributes_ = 0;  // vertex format bits read from arrays since then

    // Streaming buffers for drawing from memory.
    GLuint vertexRing_ = 0, indexRing_ = 0;
    std::size_t vertexRingSize_ = 0, vertexRingUsed_ = 0;
    std::size_t indexRingSize_ = 0, indexRingUsed_ = 0;
    std::map<std::pair<DWORD, UINT>, GLuint> streamVertexArrays_;
    std::map<std::uint32_t, GLuint> samplers_;

    // Held draws, and the buffer texture their instance records go through.
    DrawBatch batch_;
    bool mergeDraws_ = true;
    bool orderFree_ = false;
    bool orderFreeKnown_ = false;
    GLuint instanceBuffer_ = 0, instanceTexture_ = 0;
    GLint maxInstanceTexels_ = 0;
    std::uint64_t glDraws_ = 0;
    ScreenQuadFusion fusion_;
    bool fuseQuads_ = true;
};

}  // namespace kestravo
