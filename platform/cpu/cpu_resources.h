// Inside the CPU device: the objects it hands out, each keeping its bytes in memory. Colour
// surfaces hold D3DCOLOR pixels (rows top first, no padding), depth surfaces 16-bit depths,
// textures one colour surface per level, vertex buffers their bytes. Anything that changes or
// frees pixels a queued draw may still read has the queue drawn first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpu/band_pool.h"
#include "platform/cpu/cpu_program.h"
#include "platform/cpu/rasteriser.h"
#include "platform/d3d9/d3d9.h"
#include "platform/system/ref_counted.h"

namespace kestravo {

// What the device and its objects share: the threads and the queue of draws.
struct CpuCore {
    BandPool pool;
    CpuRasteriser rasteriser{&pool};
};

class CpuResource {
  protected:
    CpuResource(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device)
        : core_(std::move(core)), device_(device) {}
    HRESULT deviceOf(IDirect3DDevice9** device);
    // Draws what is queued: it may read what is about to change.
    void finishDraws() { core_->rasteriser.finish(); }

    std::shared_ptr<CpuCore> core_;
    IDirect3DDevice9* device_;
};

class CpuSurface : public IDirect3DSurface9, public CpuResource {
  public:
    // With a container the surface is a texture level and shares its reference count.
    CpuSurface(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device, const D3DSURFACE_DESC& desc,
               IUnknownLike* container);
    ~CpuSurface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;

    const D3DSURFACE_DESC& desc() const { return desc_; }
    bool isDepth() const { return desc_.Format == D3DFMT_D16; }
    bool hasAlpha() const { return desc_.Format == D3DFMT_A8R8G8B8; }
    // The pixels to write (or read): whatever is written, the picture is no longer known to be
    // grey.
    std::uint32_t* pixels() {
        grey_ = false;
        return colour_.data();
    }
    // The pixels to read.
    const std::uint32_t* texels() const { return colour_.data(); }
    // True when every pixel's red, green and blue were alike when last looked at (noteGrey) and
    // nothing has taken the pixels to write since: such a picture samples alike in each.
    bool grey() const { return grey_; }
    void noteGrey();
    std::uint16_t* depths() { return depth_.data(); }
    int width() const { return int(desc_.Width); }
    int height() const { return int(desc_.Height); }

  private:
    D3DSURFACE_DESC desc_;
    IUnknownLike* container_;
    std::vector<std::uint32_t> colour_;
    std::vector<std::uint16_t> depth_;
    bool grey_ = false;
    ULONG references_ = 1;
};

class CpuTexture : public RefCounted<IDirect3DTexture9>, public CpuResource {
  public:
    CpuTexture(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device,
               const std::vector<D3DSURFACE_DESC>& levels);
    ~CpuTexture() override;

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD GetLevelCount() override { return DWORD(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    CpuSurface* level(std::size_t i) const { return levels_[i]; }
    // The unit that samples this texture with these states.
    void bindTo(CpuTextureUnit* unit, const SamplerStates& states) const;

  private:
    std::vector<CpuSurface*> levels_;
    std::vector<bool> locked_;
};

class CpuVertexBuffer : public RefCounted<IDirect3DVertexBuffer9>, public CpuResource {
  public:
    CpuVertexBuffer(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device, UINT length)
        : CpuResource(std::move(core), device), bytes_(length) {}

    HRESULT GetDevice(IDirect3DDevice9** device) override { return deviceOf(device); }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    const std::uint8_t* bytes() const { return bytes_.data(); }
    std::size_t length() const { return bytes_.size(); }

  private:
    std::vector<std::uint8_t> bytes_;
};

class CpuSwapChain : public RefCounted<IDirect3DSwapChain9> {
  public:
    explicit CpuSwapChain(CpuSurface* backBuffer) : backBuffer_(backBuffer) {}
    ~CpuSwapChain() override { backBuffer_->Release(); }

    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    CpuSurface* backBuffer() const { return backBuffer_; }

  private:
    CpuSurface* backBuffer_;
};

// An effect's pass as the CPU device runs it: the C++ vertex and fragment programs found by
// the names of its shaders, linked by their varyings' names; the uniforms' values.
class CpuShaderProgram : public RefCounted<IShaderProgram>, public CpuResource {
  public:
    // Null with the reason in *errors when a shader has no CPU program or the two do not link.
    static CpuShaderProgram* create(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device,
                                    const char* vertexSource, const char* fragmentSource,
                                    std::string* errors);
    // A program of these two; null with the reason in *errors when they do not link.
    static CpuShaderProgram* make(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device,
                                  const CpuVertexProgram* vertex,
                                  const CpuFragmentProgram* fragment, std::string* errors);

    int GetUniformLocation(const char* name) override;
    // The value of a uniform (count floats); false for a location or size it does not have.
    bool setFloats(int location, const float* values, int count);
    // Binds a sampler uniform to a texture stage; false for a location that is no sampler.
    bool setSampler(int location, DWORD stage);

    const CpuVertexProgram& vertex() const { return *vertex_; }
    const CpuFragmentProgram& fragment() const { return *fragment_; }
    const float* uniformBlock() const { return block_.data(); }
    const std::uint8_t* vertexOffsets() const { return vertexOffsets_.data(); }
    // The fragment program's uniforms packed one after another (what a draw hands on to its
    // pixels): their offsets there and the floats they take.
    const std::array<std::uint8_t, 16>& packedOffsets() const { return packedOffsets_; }
    int packedFloats() const { return packedFloats_; }
    // The fragment program's uniforms as they are now, packed into out (packedFloats() floats).
    void packFragmentUniforms(float* out) const;
    DWORD samplerStage(int sampler) const { return samplerStages_[std::size_t(sampler)]; }
    // Fragment input float k is vertex output float inputFrom(k).
    int inputFrom(int k) const { return inputFrom_[std::size_t(k)]; }
    int inputFloats() const { return inputFloats_; }

  private:
    static constexpr int SAMPLER_LOCATIONS = 1000;
    CpuShaderProgram(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device,
                     const CpuVertexProgram* vertex, const CpuFragmentProgram* fragment);
    bool link(std::string* errors);

    const CpuVertexProgram* vertex_;
    const CpuFragmentProgram* fragment_;
    struct Slot {
        std::string name;
        int offset, floats;
    };
    std::vector<Slot> slots_;
    std::array<float, CPU_MAX_UNIFORM_FLOATS> block_{};
    std::array<std::uint8_t, 16> vertexOffsets_{};
    std::array<std::uint8_t, 16> fragmentOffsets_{};
    std::array<std::uint8_t, 16> packedOffsets_{};
    int packedFloats_ = 0;
    std::array<DWORD, CPU_MAX_SAMPLERS> samplerStages_{};
    std::array<int, CPU_MAX_VARYINGS> inputFrom_{};
    int inputFloats_ = 0;
};

// The shader's name: the glsl blocks it is made of, as the effect's pass lists them
// ("SpriteCentre, SpriteVS"), read from the block marks in its source.
std::string shaderName(const char* source);

}  // namespace kestravo
