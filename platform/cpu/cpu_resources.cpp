/*
 * Implements the CPU device's resources: in-memory colour or 16-bit depth surfaces, textures that
 * own one surface per level, vertex buffers as byte arrays, swap chains around a back buffer, and
 * shader programs linking a C++ vertex and fragment program found by the glsl marks in their
 * sources. All of them share one CpuCore, and each step shown here that frees or clears pixels
 * calls finishDraws first, so queued draws never see the change. A shader program gives every
 * uniform a place in one float block at link time; setFloats writes that block and
 * packFragmentUniforms copies the fragment program's part out for a draw.
 */
#include "platform/cpu/cpu_resources.h"

#include <algorithm>
#include <cstring>

namespace kestravo {

// Hands out the owning device with one more reference, as Direct3D's GetDevice does, so the caller
// must release it.
HRESULT CpuResource::deviceOf(IDirect3DDevice9** device) {
    if (device == nullptr) {
        return E_FAIL;
    }
    device_->AddRef();
    *device = device_;
    return S_OK;
}

// --- surfaces

CpuSurface::CpuSurface(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device,
                       const D3DSURFACE_DESC& desc, IUnknownLike* container)
    : CpuResource(std::move(core), device), desc_(desc), container_(container) {
    const std::size_t pixels = std::size_t(desc.Width) * std::size_t(desc.Height);
    // Only one of the two vectors is filled: depth starts at 0xffff, the largest 16-bit depth, and
    // colour at zero.
    if (isDepth()) {
        depth_.assign(pixels, 0xffff);
    } else {
        colour_.assign(pixels, 0);
    }
}

CpuSurface::~CpuSurface() {
    // Queued draws may still read or write these pixels, so they are drawn before the vectors are
    // freed.
    finishDraws();
}

void CpuSurface::noteGrey() {
    // Alpha is left out of the test. For example 0x80404040 is grey and 0xff404041 is not, and a
    // surface with no pixels counts as grey because all_of holds over nothing.
    grey_ = std::all_of(colour_.begin(), colour_.end(), [](std::uint32_t c) {
        return ((c >> 16) & 0xffu) == (c & 0xffu) && ((c >> 8) & 0xffu) == (c & 0xffu);
    });
}

ULONG CpuSurface::AddRef() {
    // A texture level forwards its count to its texture, so holding any level keeps the whole
    // texture alive, and the level's own references_ stays untouched.
    return container_ != nullptr ? container_->AddRef() : ++references_;
}

ULONG CpuSurface::Release() {
    if (container_ != nullptr) {
        return container_->Release();
    }
    // Only a free-standing surface deletes itself; the texture's destructor deletes its levels.
    ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT CpuSurface::GetDevice(IDirect3DDevice9** device) {
    return deviceOf(device);
}

HRESULT CpuSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (desc == nullptr) {
        return E_FAIL;
    }
    *desc = desc_;
    return S_OK;
}

// --- textures

CpuTexture::CpuTexture(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device,
                       const std::vector<D3DSURFACE_DESC>& levels)
    : CpuResource(std::move(core), device), locked_(levels.size(), false) {
    for (const D3DSURFACE_DESC& desc : levels) {
        // core_ is used here, not core, because core was already moved into the base. Each level
        // gets this texture as its container, so its AddRef and Release count on the texture.
        levels_.push_back(new CpuSurface(core_, device, desc, this));
    }
}

CpuTexture::~CpuTexture() {
    finishDraws();
    // The levels are deleted directly rather than released, because their reference counts are the
    // texture's.
    for (CpuSurface* level : levels_) {
        delete level;
    }
}

HRESULT CpuTexture::GetDevice(IDirect3DDevice9** device) {
    return deviceOf(device);
}

HRESULT CpuTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels_.size()) {
        return E_FAIL;
    }
    return levels_[level]->GetDesc(desc);
}

HRESULT CpuTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (surface == nullptr) {
        return E_FAIL;
    }
    *surface = nullptr;
    if (level >= levels_.size()) {
        return E_FAIL;
    }
    // The texture's count is raised, not the level's, and the level's Release takes that reference
    // back off the texture.
    AddRef();
    *surface = levels_[level];
    return S_OK;
}

// The level's own pixels are handed out, cleared as the GL device's are.
HRESULT CpuTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    // Only a whole level can be locked: a rectangle, a render-target level or a level already
    // locked all fail.
    if (level >= levels_.size() || locked == nullptr || rect != nullptr ||
        (levels_[level]->desc().Usage & D3DUSAGE_RENDERTARGET) || locked_[level]) {
        return E_FAIL;
    }
    // Queued draws may still sample this level, so they are drawn before its texels are cleared.
    finishDraws();
    CpuSurface* surface = levels_[level];
    // Every lock zeroes the whole level, so the caller must write each texel it needs. Calling
    // pixels() also drops the grey flag until UnlockRect looks again.
    std::fill_n(surface->pixels(), std::size_t(surface->width()) * surface->height(), 0u);
    // Rows are packed with four bytes per D3DCOLOR, e.g. a pitch of 1024 for a 256-wide level.
    locked->Pitch = surface->width() * 4;
    locked->pBits = surface->pixels();
    locked_[level] = true;
    return S_OK;
}

HRESULT CpuTexture::UnlockRect(UINT level) {
    if (level >= levels_.size() || !locked_[level]) {
        return E_FAIL;
    }
    locked_[level] = false;
    // The whole level is checked for grey once writing is done, so that bindTo can report it.
    levels_[level]->noteGrey();
    return S_OK;
}

void CpuTexture::bindTo(CpuTextureUnit* unit, const SamplerStates& states) const {
    CpuLevel levels[CPU_MAX_LEVELS];
    // At most CPU_MAX_LEVELS levels reach the unit. The texture is grey only when every level
    // bound is grey, and the alpha flag comes from level 0, so a texture needs at least one level.
    const int count = std::min(int(levels_.size()), CPU_MAX_LEVELS);
    bool grey = true;
    for (int i = 0; i < count; ++i) {
        const CpuSurface& level = *levels_[std::size_t(i)];
        levels[i] = CpuLevel{level.width(), level.height(), level.texels()};
        grey = grey && level.grey();
    }
    unit->bind(levels, count, levels_.front()->hasAlpha(), states, grey);
}

// --- vertex buffers and swap chains

HRESULT CpuVertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) {
    // A zero size means everything from offset to the end. Offset is checked first so the
    // subtraction cannot wrap: with 100 bytes, offset 96 and size 8 fails, while offset 100 and
    // size 0 returns the end pointer.
    if (data == nullptr || offset > bytes_.size() ||
        (size != 0 && std::size_t(size) > bytes_.size() - offset)) {
        return E_FAIL;
    }
    *data = bytes_.data() + offset;
    return S_OK;
}

HRESULT CpuVertexBuffer::Unlock() {
    // Lock hands out the buffer's own storage, so there is nothing to copy back.
    return S_OK;
}

HRESULT CpuSwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type,
                                    IDirect3DSurface9** surface) {
    if (surface == nullptr) {
        return E_FAIL;
    }
    *surface = nullptr;
    // Each chain has a single mono back buffer, at index 0.
    if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO) {
        return E_FAIL;
    }
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return S_OK;
}

// --- shader programs

std::string shaderName(const char* source) {
    // Each line that starts with the mark adds the rest of the line to the name, joined by ", " in
    // source order. For example, marks for SpriteCentre and then SpriteVS give "SpriteCentre,
    // SpriteVS". A null source gives an empty name.
    static constexpr std::string_view MARK = "// glsl ";
    std::string name;
    std::string_view text = source != nullptr ? source : "";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        if (line.substr(0, MARK.size()) == MARK) {
            if (!name.empty()) {
                name += ", ";
            }
            name += line.substr(MARK.size());
        }
        at = end + 1;
    }
    return name;
}

CpuShaderProgram* CpuShaderProgram::create(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device,
                                           const char* vertexSource, const char* fragmentSource,
                                           std::string* errors) {
    const std::string vertexName = shaderName(vertexSource);
    const std::string fragmentName = shaderName(fragmentSource);
    const CpuVertexProgram* vertex = findCpuVertexProgram(vertexName);
    const CpuFragmentProgram* fragment = findCpuFragmentProgram(fragmentName);
    std::string why;
    // When both programs are missing, only the vertex program's absence is reported.
    if (vertex == nullptr) {
        why = "the CPU renderer has no program for the vertex shader '" + vertexName + "'";
    } else if (fragment == nullptr) {
        why = "the CPU renderer has no program for the fragment shader '" + fragmentName + "'";
    }
    if (!why.empty()) {
        if (errors != nullptr) {
            *errors = why;
        }
        return nullptr;
    }
    CpuShaderProgram* program = make(std::move(core), device, vertex, fragment, &why);
    if (program == nullptr && errors != nullptr) {
        *errors = why;
    }
    return program;
}

CpuShaderProgram* CpuShaderProgram::make(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device,
                                         const CpuVertexProgram* vertex,
                                         const CpuFragmentProgram* fragment, std::string* errors) {
    auto* program = new CpuShaderProgram(std::move(core), device, vertex, fragment);
    // A program that fails to link drops the single reference it was made with.
    if (!program->link(errors)) {
        program->Release();
        return nullptr;
    }
    return program;
}

CpuShaderProgram::CpuShaderProgram(std::shared_ptr<CpuCore> core, IDirect3DDevice9* device,
                                   const CpuVertexProgram* vertex,
                                   const CpuFragmentProgram* fragment)
    : CpuResource(std::move(core), device), vertex_(vertex), fragment_(fragment) {}

// Uniforms of the same name in both programs are one; fragment inputs find the vertex
// outputs of their names.
bool CpuShaderProgram::link(std::string* errors) {
    // Uniforms get slots in order of first appearance, vertex program first, each at the next free
    // float. For example, a 16-float matrix and then a 4-float colour take offsets 0 and 16, and a
    // fragment uniform with the same name and size reuses the existing slot.
    int used = 0;
    auto place = [&](const CpuUniform& uniform, std::uint8_t* offset) {
        for (const Slot& slot : slots_) {
            if (slot.name == uniform.name) {
                if (slot.floats != uniform.floats) {
                    *errors = std::string("uniform '") + uniform.name + "' differs in size";
                    return false;
                }
                *offset = std::uint8_t(slot.offset);
                return true;
            }
        }
        // The block holds CPU_MAX_UNIFORM_FLOATS floats and 16 distinct slots at most.
        if (used + uniform.floats > CPU_MAX_UNIFORM_FLOATS || slots_.size() >= 16) {
            *errors = "too many uniforms";
            return false;
        }
        slots_.push_back(Slot{uniform.name, used, uniform.floats});
        *offset = std::uint8_t(used);
        used += uniform.floats;
        return true;
    };
    for (std::size_t i = 0; i < vertex_->uniforms.size(); ++i) {
        // Each side has only 16 offset entries, so a program that declares more uniforms than that
        // fails to link.
        if (i >= vertexOffsets_.size() || !place(vertex_->uniforms[i], &vertexOffsets_[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < fragment_->uniforms.size(); ++i) {
        if (i >= fragmentOffsets_.size() || !place(fragment_->uniforms[i], &fragmentOffsets_[i])) {
            return false;
        }
        // Fragment uniforms are also laid out back to back in declaration order, so a draw copies
        // only them. For example, a 4-float and a 1-float uniform pack at 0 and 4, whatever their
        // offsets in the block.
        packedOffsets_[i] = std::uint8_t(packedFloats_);
        packedFloats_ += fragment_->uniforms[i].floats;
    }
    if (fragment_->samplers.size() > std::size_t(CPU_MAX_SAMPLERS)) {
        *errors = "too many samplers";
        return false;
    }
    // Each input scans every vertex output while keeping a running float offset, and a later
    // output that matches in name and size wins. With outputs uv(2) then colour(4), a colour input
    // maps fragment floats 0..3 to vertex floats 2..5.
    for (const CpuVarying& input : fragment_->inputs) {
        int from = -1, at = 0;
        for (const CpuVarying& output : vertex_->outputs) {
            if (std::string_view(output.name) == input.name && output.floats == input.floats) {
                from = at;
            }
            at += output.floats;
        }
        if (from < 0 || inputFloats_ + input.floats > CPU_MAX_VARYINGS) {
            *errors = std::string("the fragment shader's input '") + input.name +
                      "' is no output of the vertex shader";
            return false;
        }
        for (int k = 0; k < input.floats; ++k) {
            inputFrom_[std::size_t(inputFloats_++)] = from + k;
        }
    }
    return true;
}

int CpuShaderProgram::GetUniformLocation(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    // A uniform's location is its slot index, shared by both programs. Sampler locations start at
    // SAMPLER_LOCATIONS (1000), so they cannot meet a slot index, which stays below 16.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].name == name) {
            return int(i);
        }
    }
    for (std::size_t s = 0; s < fragment_->samplers.size(); ++s) {
        if (std::string_view(fragment_->samplers[s]) == name) {
            return SAMPLER_LOCATIONS + int(s);
        }
    }
    return -1;
}

bool CpuShaderProgram::setFloats(int location, const float* values, int count) {
    // The count must equal the declared size exactly. A 16-float matrix given 4 floats is refused
    // and keeps its old value.
    if (location < 0 || std::size_t(location) >= slots_.size() ||
        slots_[std::size_t(location)].floats != count) {
        return false;
    }
    std::copy(values, values + count, block_.begin() + slots_[std::size_t(location)].offset);
    return true;
}

void CpuShaderProgram::packFragmentUniforms(float* out) const {
    for (std::size_t i = 0; i < fragment_->uniforms.size(); ++i) {
        // Values are read from the uniform's place in the shared block and written to its packed
        // place.
        const float* from = block_.data() + fragmentOffsets_[i];
        std::copy(from, from + fragment_->uniforms[i].floats, out + packedOffsets_[i]);
    }
}

bool CpuShaderProgram::setSampler(int location, DWORD stage) {
    // Taking the offset back off turns a uniform location (below 16) into a negative index, which
    // is refused, as is any stage at or past MAX_TEXTURE_STAGES.
    const int sampler = location - SAMPLER_LOCATIONS;
    if (sampler < 0 || std::size_t(sampler) >= fragment_->samplers.size() ||
        stage >= MAX_TEXTURE_STAGES) {
        return false;
    }
    samplerStages_[std::size_t(sampler)] = stage;
    return true;
}

}  // namespace kestravo
