// Inside the platform layer only: the objects the GL device hands out. Colour surfaces are
// levels of GL textures (rendered into through a framebuffer object of their own), depth
// surfaces are renderbuffers, vertex buffers are GL buffers with a copy in memory for Lock,
// and shader programs are linked GL programs. Every target keeps its top row in GL's row 0.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/head_placement.h"
#include "platform/d3d9/uniform_record.h"
#include "platform/system/ref_counted.h"

namespace kestravo {

class GlContext;
class GlDevice;

// What every object of the device shares: the context its GL names live in (kept alive by
// them) and the device that made it (for GetDevice; valid while the device lives).
class GlResource {
  public:
    GlResource(std::shared_ptr<GlContext> context, IDirect3DDevice9* device);
    virtual ~GlResource() = default;

  protected:
    // True when GL calls may be made (the context is usable and current).
    bool bindContext();
    HRESULT deviceOf(IDirect3DDevice9** device);

    std::shared_ptr<GlContext> context_;
    IDirect3DDevice9* device_;
};

class GlSurface : public IDirect3DSurface9, public GlResource {
  public:
    // A colour surface on one level of a texture. With a container the surface shares the
    // container's reference count (a texture level); without one it owns the texture.
    GlSurface(std::shared_ptr<GlContext> context, IDirect3DDevice9* device,
              const D3DSURFACE_DESC& desc, GLuint texture, GLint level, IUnknownLike* container);
    // A depth surface on a renderbuffer, which it owns.
    GlSurface(std::shared_ptr<GlContext> context, IDirect3DDevice9* device,
              const D3DSURFACE_DESC& desc, GLuint renderbuffer);
    ~GlSurface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;

    const D3DSURFACE_DESC& desc() const { return desc_; }
    bool isDepth() const { return renderbuffer_ != 0; }
    GLuint renderbuffer() const { return renderbuffer_; }
    GLuint texture() const { return texture_; }
    // Unique among all surfaces ever made (GL names are reused).
    std::uint64_t serial() const { return serial_; }
    // The framebuffer object drawing into this colour surface, made on first use with the
    // depth surface given attached (null: none); 0 when GL cannot render into it.
    GLuint framebufferWith(GlSurface* depth);
    GLuint framebuffer();

  private:
    D3DSURFACE_DESC desc_;
    GLuint texture_ = 0;
    GLint level_ = 0;
    GLuint renderbuffer_ = 0;
    IUnknownLike* container_ = nullptr;
    GLuint framebuffer_ = 0;
    bool framebufferFailed_ = false;
    std::uint64_t attachedDepth_ = 0;
    std::uint64_t serial_;
    ULONG references_ = 1;
};

class GlTexture : public RefCounted<IDirect3DTexture9>, public GlResource {
  public:
    // Takes over the GL texture, whose levels are already allocated.
    GlTexture(std::shared_ptr<GlContext> context, IDirect3DDevice9* device, GLuint texture,
              const std::vector<D3DSURFACE_DESC>& levels);
    ~GlTexture() override;

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD GetLevelCount() override { return DWORD(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    GLuint name() const { return texture_; }
    GlSurface* level(UINT index) const { return levels_[index]; }

  private:
    GLuint texture_;
    std::vector<GlSurface*> levels_;
    std::vector<std::vector<std::uint32_t>> locked_;  // pixels of locked levels
};

class GlVertexBuffer : public RefCounted<IDirect3DVertexBuffer9>, public GlResource {
  public:
    GlVertexBuffer(std::shared_ptr<GlContext> context, IDirect3DDevice9* device, GLuint buffer,
                   UINT length);
    ~GlVertexBuffer() override;

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    UINT length() const { return UINT(bytes_.size()); }
    // The vertex array reading this buffer with the format, stride and byte offset; 0 for a
    // format the device cannot read.
    GLuint vertexArray(DWORD fvf, UINT stride, UINT offset);

  private:
    struct Layout {
        DWORD fvf;
        UINT stride;
        UINT offset;
        GLuint vertexArray;
    };

    GLuint buffer_;
    std::vector<std::uint8_t> bytes_;
    UINT lockedBegin_ = 0, lockedEnd_ = 0;
    bool locked_ = false;
    std::vector<Layout> layouts_;
};

// Points the attributes of the bound vertex array at the bound GL_ARRAY_BUFFER for a vertex
// format; false for a format the device does not know.
bool describeVertexFormat(DWORD fvf, UINT stride, UINT offset);

// One head: a back buffer and the window it is presented into (an X window with its EGL
// surface, or a headless window that keeps its picture offscreen).
class GlSwapChain : public RefCounted<IDirect3DSwapChain9>, public GlResource {
  public:
    GlSwapChain(std::shared_ptr<GlContext> context, IDirect3DDevice9* device, GlSurface* backBuffer,
                HWND window, void* windowSurface, HeadPlacement placement);
    ~GlSwapChain() override;

    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;

    GlSurface* backBuffer() const { return backBuffer_; }
    // Shows the back buffer in the window as its placement says (monitors are looked at anew
    // each time, so that the picture follows them when they change); headless windows keep it.
    bool present();

  private:
    GlSurface* backBuffer_;
    void* windowSurface_;
    HeadPlacer placer_;
};

// A linked program with the uniforms of the preludes, whose values the device keeps in step
// with its own state (current target size, alpha test). A program made from sources keeps its
// float uniforms on the CPU and can make its instanced form for merged draws.
class GlShaderProgram : public RefCounted<IShaderProgram>, public GlResource {
  public:
    GlShaderProgram(std::shared_ptr<GlContext> context, IDirect3DDevice9* device, GLuint program);
    GlShaderProgram(std::shared_ptr<GlContext> context, IDirect3DDevice9* device, GLuint program,
                    const char* vertexSource, const char* fragmentSource);
    ~GlShaderProgram() override;

    int GetUniformLocation(const char* name) override;

    GLuint name() const { return program_; }
    // Sets the prelude uniforms where they differ from what the program holds.
    void syncPrelude(float pixelOffsetX, float pixelOffsetY, int alphaFunc, float alphaRef);

    UniformRecord& uniforms() { return uniforms_; }
    // The instanced form (made on first use), reading every kept uniform from the instance
    // records; null when the sources do not allow one.
    GlShaderProgram* instanced();
    // With the instanced form bound: its samplers on the stages of this program's samplers,
    // and the instance records on the given texture unit.
    void syncInstancedSamplers(GLint instanceUnit);

    // Compiles vertex and fragment sources (preludes put in front) and links them; 0 with the
    // compiler's text on failure.
    static GLuint build(const char* vertexSource, const char* fragmentSource, std::string* errors);

  private:
    GLuint program_;
    GLint pixelOffsetLocation_, alphaFuncLocation_, alphaRefLocation_;
    float pixelOffset_[2] = {-1.0f, -1.0f};
    int alphaFunc_ = -1;
    float alphaRef_ = -1.0f;

    UniformRecord uniforms_;
    bool instanceable_ = false;
    std::string vertexSource_, fragmentSource_;
    GlShaderProgram* instanced_ = nullptr;
    bool instancedTried_ = false;
    std::vector<GLint> instancedSamplerLocations_;  // per sampler of uniforms_
    std::vector<GLint> instancedSamplerStages_;
    GLint instanceDataLocation_ = -1;
    GLint instanceUnit_ = -1;
};

}  // namespace kestravo
