/*
 * A Direct3D 9-style device that draws in software: it makes surfaces, textures, vertex buffers
 * and shader programs over one shared CpuCore, checks state values as they are set and refuses
 * those it cannot draw, and queues triangles on the core's rasteriser. Each draw goes through
 * prepareDraw, which rebuilds the rasteriser's target when targetDirty_ is set and its shading
 * (program, samplers, pixel states) when shadingDirty_ is set; then transformVertices runs the
 * vertex program into the rasteriser's vertex queue, and assemble turns indexes into triangles.
 * Every call that reads or writes pixels directly first calls finishDraws, so queued triangles
 * land before it. Each head pairs a swap chain's back buffer with a presenter, and Reset releases
 * and remakes them.
 */
#include "platform/cpu/cpu_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/cpu/fixed_function.h"
#include "platform/cpu/stretch_rows.h"
#include "platform/d3d9/device_geometry.h"
#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/present_parameters.h"
#include "platform/d3d9/state_names.h"

namespace kestravo {

// The rasteriser keeps a one-row triangle's columns in 16 bits.
static_assert(CpuDevice::MAX_SURFACE_SIZE <= 32767);

namespace {

using Base = DeviceState<CpuSurface, CpuTexture, CpuVertexBuffer, CpuShaderProgram>;

// 64 << 20 is 67,108,864 bytes; CreateVertexBuffer refuses anything longer.
constexpr UINT VERTEX_BUFFER_LIMIT = 64u << 20;
// Rows of a StretchRect handed to one thread at a time.
constexpr int STRETCH_BAND_ROWS = 16;
// SetFVF refuses any bit outside these, so transformVertices only ever meets the layouts it reads.
constexpr DWORD KNOWN_FVF_BITS =
    D3DFVF_XYZ | D3DFVF_XYZRHW | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEX2;

// A name for a message: Direct3D's, or the number.
std::string named(const char* name, DWORD value) {
    // A null name falls back to the decimal value, so value 7 gives "7".
    return name != nullptr ? std::string(name) : std::to_string(value);
}

// A refusal, told where it happens.
HRESULT refuse(const std::string& what) {
    // Returns E_FAIL so that callers can return the refusal directly after the message is written.
    std::fprintf(stderr, "kestravo: the CPU renderer refuses %s\n", what.c_str());
    return E_FAIL;
}

// Only 32-bit colour with and without alpha; surfaces and textures of any other format are not
// made.
bool isColourFormat(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

std::string sizeText(UINT width, UINT height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// A zero side fails, and the upper bound keeps every surface within the rasteriser's 16-bit
// columns checked by the static_assert.
bool fitsSize(UINT width, UINT height) {
    return width > 0 && height > 0 && width <= CpuDevice::MAX_SURFACE_SIZE &&
           height <= CpuDevice::MAX_SURFACE_SIZE;
}

// A D3DCOLOR as a surface keeps it: a surface without alpha holds alpha 1.
std::uint32_t stored(D3DCOLOR colour, bool hasAlpha) {
    // For example, 0x00112233 written to a surface without alpha becomes 0xff112233.
    return hasAlpha ? colour : (colour | 0xff000000u);
}

// No clipping happens here: r must already lie inside the surface, so callers pass a rect from
// clipRect or the whole surface.
void fill(CpuSurface& surface, const RECT& r, D3DCOLOR colour) {
    const std::uint32_t value = stored(colour, surface.hasAlpha());
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = surface.pixels() + std::size_t(y) * surface.width();
        std::fill(row + r.left, row + r.right, value);
    }
}

// Vertices a draw of primitiveCount primitives uses; 0 for a type the device does not draw.
std::size_t verticesOf(D3DPRIMITIVETYPE type, UINT primitiveCount) {
    // A list of 4 primitives uses 12 vertices and a strip or fan of 4 uses 6; zero primitives
    // gives 0 rather than 2, so an empty strip reads nothing.
    switch (type) {
        case D3DPT_TRIANGLELIST:
            return std::size_t(primitiveCount) * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitiveCount == 0 ? 0 : std::size_t(primitiveCount) + 2;
        default:
            return 0;
    }
}

// The same three types verticesOf counts; the draw calls refuse points and lines before counting.
bool drawsType(D3DPRIMITIVETYPE type) {
    return type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN;
}

}  // namespace

// --- making and resetting

CpuDevice* CpuDevice::create(const std::vector<D3DPRESENT_PARAMETERS>& heads, UINT firstAdapter,
                             bool adapterGroup, std::string* why) {
    // heads must not be empty and why must not be null: on failure the message uses heads.front()
    // and is written through why without a check.
    auto* device = new CpuDevice();
    device->firstAdapter_ = firstAdapter;
    device->adapterGroup_ = adapterGroup;
    if (!device->makeSwapChains(heads)) {
        *why = "the CPU renderer cannot make back buffers of " +
               sizeText(heads.front().BackBufferWidth, heads.front().BackBufferHeight);
        // Release runs the destructor, which also releases whatever chains makeSwapChains made
        // before failing.
        device->Release();
        return nullptr;
    }
    // This comes after the swap chains, so resetStates already knows whether an automatic depth
    // surface exists.
    device->restoreDefaults();
    return device;
}

// core_ is handed to every resource this device makes, so they share its rasteriser and thread
// pool.
CpuDevice::CpuDevice() : core_(std::make_shared<CpuCore>()) {
    std::string unused;
    // The built-in fixed-function program, whose error text is dropped; draws use it whenever no
    // program is set.
    fixedFunction_ = CpuShaderProgram::make(core_, this, &fixedFunctionVertexProgram(),
                                            &fixedFunctionFragmentProgram(), &unused);
    // Registration is taken back in the destructor only while this device is still the one
    // registered.
    setProfiledRenderer(this);
}

CpuDevice::~CpuDevice() {
    if (profiledRenderer() == this) {
        setProfiledRenderer(nullptr);
    }
    // Queued draws finish before the bindings and surfaces they write into are released.
    finishDraws();
    releaseBindings();
    releaseSwapChains();
    safeRelease(fixedFunction_);
}

// Returns null instead of refusing with a message; create reports the size to its caller.
CpuSurface* CpuDevice::makeColourSurface(UINT width, UINT height, D3DFORMAT format, DWORD usage) {
    if (!isColourFormat(format) || !fitsSize(width, height)) {
        return nullptr;
    }
    D3DSURFACE_DESC desc{format, usage, D3DPOOL_DEFAULT, width, height};
    return new CpuSurface(core_, this, desc, nullptr);
}

// Each head gets one back buffer and one presenter, pushed in step so that presenters_[i] shows
// swapChains_[i]'s back buffer. A failure part way leaves the chains made so far for the caller to
// release.
bool CpuDevice::makeSwapChains(const std::vector<D3DPRESENT_PARAMETERS>& heads) {
    for (const D3DPRESENT_PARAMETERS& head : heads) {
        CpuSurface* backBuffer = makeColourSurface(head.BackBufferWidth, head.BackBufferHeight,
                                                   head.BackBufferFormat, D3DUSAGE_RENDERTARGET);
        if (backBuffer == nullptr) {
            return false;
        }
        // The back buffer starts black, as a new window would show.
        fill(*backBuffer, RECT{0, 0, backBuffer->width(), backBuffer->height()}, 0xff000000u);
        // Each head is shown where the GL device shows it.
        HeadPlacement placement =
            placementOfHead(head.Windowed, firstAdapter_, UINT(swapChains_.size()),
                            UINT(heads.size()), adapterGroup_);
        std::unique_ptr<PicturePresenter> presenter =
            makePicturePresenter(head.hDeviceWindow, placement);
        if (presenter == nullptr) {
            // The back buffer is not yet owned by a chain, so it is released here.
            backBuffer->Release();
            return false;
        }
        presenters_.push_back(std::move(presenter));
        swapChains_.push_back(new CpuSwapChain(backBuffer));
    }
    // Kept so that Reset can find the first head's window.
    heads_ = heads;
    const D3DPRESENT_PARAMETERS& first = heads.front();
    // The automatic depth surface follows the first head only: D16, the size of its back buffer.
    if (first.EnableAutoDepthStencil) {
        IDirect3DSurface9* depth = nullptr;
        if (FAILED(CreateDepthStencilSurface(first.BackBufferWidth, first.BackBufferHeight,
                                             D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 0, &depth,
                                             nullptr))) {
            return false;
        }
        // CreateDepthStencilSurface makes a CpuSurface, so the cast holds.
        autoDepth_ = static_cast<CpuSurface*>(depth);
    }
    // The first head's back buffer and the automatic depth become the current target; targetDirty_
    // makes the next draw hand them to the rasteriser.
    rebind(renderTarget_, swapChains_.front()->backBuffer());
    rebind(depthStencil_, autoDepth_);
    targetDirty_ = true;
    return true;
}

// Draws finish and the rasteriser's target is emptied before the surfaces are released, so the
// rasteriser holds no pointers into freed pixels.
void CpuDevice::releaseSwapChains() {
    finishDraws();
    core_->rasteriser.setTarget(CpuTarget{});
    safeRelease(renderTarget_);
    safeRelease(depthStencil_);
    safeRelease(autoDepth_);
    for (CpuSwapChain* chain : swapChains_) {
        chain->Release();
    }
    swapChains_.clear();
    presenters_.clear();
}

void CpuDevice::restoreDefaults() {
    finishDraws();
    // resetStates is told whether an automatic depth surface exists.
    resetStates(autoDepth_ != nullptr);
    targetDirty_ = true;
    shadingDirty_ = true;
}

HRESULT CpuDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (parameters == nullptr || !ready()) {
        return E_FAIL;
    }
    // parameters must point at one D3DPRESENT_PARAMETERS for each existing head; they are copied
    // and settled before anything is released.
    std::vector<D3DPRESENT_PARAMETERS> heads(parameters, parameters + swapChains_.size());
    if (!settlePresentParameters(heads, heads_.front().hDeviceWindow, currentAdapters(),
                                 firstAdapter_, MAX_SURFACE_SIZE)) {
        return E_FAIL;
    }
    // The lambda drops every chain and makes new ones from the settled parameters, autoDepth_
    // being handed to remakeKeepingOwnDepth with it.
    bool remade = remakeKeepingOwnDepth(autoDepth_, [&] {
        releaseSwapChains();
        return makeSwapChains(heads);
    });
    if (!remade) {
        // Chains left half made by a failed remake are released too.
        releaseSwapChains();
        return E_FAIL;
    }
    // The settled values are written back, so the caller sees what the device actually uses.
    std::copy(heads.begin(), heads.end(), parameters);
    restoreDefaults();
    return S_OK;
}

HRESULT CpuDevice::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) {
    return swapChainAt(swapChains_, index, swapChain);
}

// --- resources

HRESULT CpuDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                 void*) {
    if (texture == nullptr) {
        return E_FAIL;
    }
    *texture = nullptr;
    if (!ready()) {
        return E_FAIL;
    }
    if (!isColourFormat(format)) {
        return refuse("textures of format " + named(formatName(format), format));
    }
    if (!fitsSize(width, height)) {
        return refuse("a texture of " + sizeText(width, height));
    }
    // Render targets keep one level; 0 or more levels than the full chain asks for the full chain.
    const UINT chain = fullChainLength(width, height);
    if (usage & D3DUSAGE_RENDERTARGET) {
        levels = 1;
    } else if (levels == 0 || levels > chain) {
        levels = chain;
    }
    std::vector<D3DSURFACE_DESC> descs;
    UINT w = width, h = height;
    // Each level halves both sides, rounding down but never below 1: 5x3 gives 2x1, then 1x1.
    for (UINT level = 0; level < levels; ++level) {
        descs.push_back(D3DSURFACE_DESC{format, usage, pool, w, h});
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    *texture = new CpuTexture(core_, this, descs);
    return S_OK;
}

HRESULT CpuDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                             D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                             IDirect3DSurface9** surface, void*) {
    if (surface == nullptr) {
        return E_FAIL;
    }
    *surface = nullptr;
    // Only 16-bit depth is made; the multisample, quality and discard arguments are ignored.
    if (format != D3DFMT_D16) {
        return refuse("depth surfaces of format " + named(formatName(format), format));
    }
    if (!fitsSize(width, height)) {
        return refuse("a depth surface of " + sizeText(width, height));
    }
    D3DSURFACE_DESC desc{format, 0, D3DPOOL_DEFAULT, width, height};
    *surface = new CpuSurface(core_, this, desc, nullptr);
    return S_OK;
}

HRESULT CpuDevice::CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL,
                                      IDirect3DVertexBuffer9** buffer, void*) {
    if (buffer == nullptr) {
        return E_FAIL;
    }
    *buffer = nullptr;
    // Both an empty buffer and one above the 64 MiB limit are refused.
    if (length == 0 || length > VERTEX_BUFFER_LIMIT) {
        return refuse("a vertex buffer of " + std::to_string(length) + " bytes");
    }
    *buffer = new CpuVertexBuffer(core_, this, length);
    return S_OK;
}

HRESULT CpuDevice::CreateShaderProgram(const char* vertexSource, const char* fragmentSource,
                                       IShaderProgram** program, std::string* errors) {
    if (program == nullptr) {
        return E_FAIL;
    }
    *program = nullptr;
    if (vertexSource == nullptr || fragmentSource == nullptr) {
        return E_FAIL;
    }
    std::string why;
    CpuShaderProgram* made =
        CpuShaderProgram::create(core_, this, vertexSource, fragmentSource, &why);
    // errors receives the program's message text whether or not it was made.
    if (errors != nullptr) {
        *errors = why;
    }
    if (made == nullptr) {
        return E_FAIL;
    }
    *program = made;
    return S_OK;
}

HRESULT CpuDevice::SetShaderFloats(int location, const float* values, int count) {
    // shadingDirty_ stays as it is, because prepareDraw repacks the uniforms on every draw anyway.
    if (program_ == nullptr || values == nullptr || !isUniformSize(count)) {
        return E_FAIL;
    }
    // A location the program does not have is no error, as in GL.
    program_->setFloats(location, values, count);
    return S_OK;
}

HRESULT CpuDevice::SetShaderSampler(int location, DWORD stage) {
    if (program_ == nullptr || stage >= MAX_TEXTURE_STAGES) {
        return E_FAIL;
    }
    program_->setSampler(location, stage);
    // A sampler's stage decides which texture prepareDraw binds to it, so the shading is rebuilt
    // on the next draw.
    shadingDirty_ = true;
    return S_OK;
}

// --- states: values the device does not draw are refused where they are set

HRESULT CpuDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    bool known = true;
    // Only these five states have their values checked, against the ranges of Direct3D's enums;
    // every other state passes through to Base. For example D3DRS_ZENABLE = D3DZB_USEW is refused.
    switch (state) {
        case D3DRS_ZFUNC:
        case D3DRS_ALPHAFUNC:
            known = value >= D3DCMP_NEVER && value <= D3DCMP_ALWAYS;
            break;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
            known = value >= D3DBLEND_ZERO && value <= D3DBLEND_INVBLENDFACTOR;
            break;
        case D3DRS_BLENDOP:
            known = value >= D3DBLENDOP_ADD && value <= D3DBLENDOP_MAX;
            break;
        case D3DRS_CULLMODE:
            known = value >= D3DCULL_NONE && value <= D3DCULL_CCW;
            break;
        case D3DRS_ZENABLE:
            known = value == D3DZB_FALSE || value == D3DZB_TRUE;
            break;
        default:
            break;
    }
    if (!known) {
        return refuse(named(renderStateName(state), state) + " = " + std::to_string(value));
    }
    return Base::SetRenderState(state, value);
}

HRESULT CpuDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    bool known = true;
    // Address modes from WRAP through CLAMP pass; magnification and minification take point or
    // linear only, and mip filtering anything up to linear, none included.
    if (type == D3DSAMP_ADDRESSU || type == D3DSAMP_ADDRESSV) {
        known = value >= D3DTADDRESS_WRAP && value <= D3DTADDRESS_CLAMP;
    } else if (type == D3DSAMP_MAGFILTER || type == D3DSAMP_MINFILTER) {
        known = value == D3DTEXF_POINT || value == D3DTEXF_LINEAR;
    } else if (type == D3DSAMP_MIPFILTER) {
        known = value <= D3DTEXF_LINEAR;
    }
    if (!known) {
        return refuse(named(samplerStateName(type), type) + " = " + std::to_string(value));
    }
    return Base::SetSamplerState(sampler, type, value);
}

HRESULT CpuDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    // COLOROP and ALPHAOP are checked as operations; every other stage state type has its value
    // checked as an argument.
    const bool op = type == D3DTSS_COLOROP || type == D3DTSS_ALPHAOP;
    if (op ? !isKnownTextureOp(value) : !isKnownTextureArg(value)) {
        return refuse(named(stageStateName(type), type) + " = " + std::to_string(value));
    }
    return Base::SetTextureStageState(stage, type, value);
}

HRESULT CpuDevice::SetFVF(DWORD fvf) {
    if ((fvf & ~KNOWN_FVF_BITS) != 0) {
        return refuse("vertex format " + std::to_string(fvf));
    }
    return Base::SetFVF(fvf);
}

void CpuDevice::stateChanging(StateChange change, DWORD) {
    // Any state change rebuilds the shading on the next draw.
    shadingDirty_ = true;
    if (change == StateChange::RenderTarget || change == StateChange::DepthSurface) {
        // Triangles already queued were meant for the old target, so they are finished before it
        // changes.
        finishDraws();
        targetDirty_ = true;
    }
}

// --- targets and frames

HRESULT CpuDevice::Clear(DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                         DWORD) {
    // Stencil is never cleared, and a depth clear needs a depth surface bound.
    if ((flags & D3DCLEAR_STENCIL) || ((flags & D3DCLEAR_ZBUFFER) && depthStencil_ == nullptr) ||
        renderTarget_ == nullptr) {
        return E_FAIL;
    }
    finishDraws();
    // z is clamped to 0..1 and rounded to 16 bits: 0.5 gives 32767.5 + 0.5, stored as 32768.
    const std::uint16_t depth = std::uint16_t(std::clamp(z, 0.0f, 1.0f) * 65535.0f + 0.5f);
    // Each rect is clipped separately against the colour and the depth surface, since their sizes
    // can differ.
    auto clearRect = [&](const RECT* rect) {
        RECT r;
        if ((flags & D3DCLEAR_TARGET) &&
            clipRect(rect, renderTarget_->desc().Width, renderTarget_->desc().Height, &r)) {
            fill(*renderTarget_, r, colour);
        }
        if ((flags & D3DCLEAR_ZBUFFER) &&
            clipRect(rect, depthStencil_->desc().Width, depthStencil_->desc().Height, &r)) {
            for (int y = r.top; y < r.bottom; ++y) {
                std::uint16_t* row =
                    depthStencil_->depths() + std::size_t(y) * depthStencil_->width();
                std::fill(row + r.left, row + r.right, depth);
            }
        }
    };
    // Without rects, both surfaces are cleared as for a null rect.
    if (rectCount == 0 || rects == nullptr) {
        clearRect(nullptr);
    } else {
        for (DWORD i = 0; i < rectCount; ++i) {
            clearRect(&rects[i]);
        }
    }
    return S_OK;
}

HRESULT CpuDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) {
    auto* target = static_cast<CpuSurface*>(surface);
    if (target == nullptr || target->isDepth()) {
        return E_FAIL;
    }
    finishDraws();
    RECT r;
    if (!clipRect(rect, target->desc().Width, target->desc().Height, &r)) {
        // When clipping leaves nothing, a given rect fails, while a null rect succeeds with
        // nothing drawn.
        return rect != nullptr ? E_FAIL : S_OK;
    }
    fill(*target, r, colour);
    return S_OK;
}

// As GL's framebuffer blit: each destination pixel samples the source at the matching place,
// bilinearly (clamped to the source's edges) or from the nearest pixel.
HRESULT CpuDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                               IDirect3DSurface9* dest, const RECT* destRect,
                               D3DTEXTUREFILTERTYPE filter) {
    auto* from = static_cast<CpuSurface*>(source);
    auto* to = static_cast<CpuSurface*>(dest);
    // A surface cannot stretch onto itself, and depth surfaces are refused.
    if (from == nullptr || to == nullptr || from == to || from->isDepth() || to->isDepth()) {
        return E_FAIL;
    }
    RECT s = sourceRect ? *sourceRect : RECT{0, 0, from->width(), from->height()};
    RECT d = destRect ? *destRect : RECT{0, 0, to->width(), to->height()};
    // Both rects must lie inside their surfaces; no clipping is done.
    if (!insideSurface(s, from->desc().Width, from->desc().Height) ||
        !insideSurface(d, to->desc().Width, to->desc().Height)) {
        return E_FAIL;
    }
    finishDraws();
    const int sw = s.right - s.left, sh = s.bottom - s.top;
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    const bool toAlpha = to->hasAlpha();
    // Equal sizes copy pixels straight; alpha is kept only when both surfaces have it, and is
    // otherwise stored as 0xff.
    if (sw == dw && sh == dh) {
        for (int y = 0; y < dh; ++y) {
            const std::uint32_t* in =
                from->pixels() + std::size_t(s.top + y) * from->width() + s.left;
            std::uint32_t* out = to->pixels() + std::size_t(d.top + y) * to->width() + d.left;
            for (int x = 0; x < dw; ++x) {
                out[x] = stored(in[x], toAlpha && from->hasAlpha());
            }
        }
        return S_OK;
    }
    // Each destination pixel samples the source at its centre mapped back into the source rect.
    // Shrinking rows 0..100 of a 100-row source to 50 rows gives stepY 2, so row 0 samples v = (0
    // + 0.5 x 2) / 100, the edge between source rows 0 and 1.
    const float stepX = float(sw) / float(dw), stepY = float(sh) / float(dh);
    auto rowV = [&](int y) {
        return (float(s.top) + (float(y) + 0.5f) * stepY) / float(from->height());
    };
    if (filter == D3DTEXF_LINEAR) {
        // Rows in bands over the pool's threads.
        const StretchSource pixels{from->pixels(), from->width(), from->height(), from->hasAlpha()};
        // Bands round up: 50 rows give (50 + 15) / 16 = 4 bands, the last holding rows 48 and 49.
        const int bands = (dh + STRETCH_BAND_ROWS - 1) / STRETCH_BAND_ROWS;
        // Each band writes only its own rows, so no two threads write the same output row.
        auto band = [&](int b) {
            const int last = std::min(dh, (b + 1) * STRETCH_BAND_ROWS);
            for (int y = b * STRETCH_BAND_ROWS; y < last; ++y) {
                std::uint32_t* out = to->pixels() + std::size_t(d.top + y) * to->width() + d.left;
                stretchRowLinear(pixels, float(s.left), stepX, rowV(y), toAlpha, out, dw);
            }
        };
        core_->pool.run(bands, band);
        return S_OK;
    }
    // Nearest sampling goes through a texture unit with clamped addressing and a single level, on
    // the calling thread.
    CpuTextureUnit unit;
    SamplerStates states{};
    states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = D3DTADDRESS_CLAMP;
    states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] =
        filter == D3DTEXF_LINEAR ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    states[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    const CpuLevel level{from->width(), from->height(), from->pixels()};
    unit.bind(&level, 1, from->hasAlpha(), states);
    for (int y = 0; y < dh; ++y) {
        std::uint32_t* out = to->pixels() + std::size_t(d.top + y) * to->width() + d.left;
        const float v = rowV(y);
        for (int x = 0; x < dw; ++x) {
            const float u = (float(s.left) + (float(x) + 0.5f) * stepX) / float(from->width());
            float rgba[4];
            unit.sample(u, v, 0.0f, 0.0f, 0.0f, 0.0f, rgba);
            auto channel = [](float value) {
                // Each channel is clamped and rounded to 8 bits: 0.5 gives 127.5 + 0.5, stored as
                // 128.
                return std::uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
            };
            // A target without alpha stores 0xff whatever the sample's alpha.
            const std::uint32_t alpha = toAlpha ? channel(rgba[3]) : 0xffu;
            out[x] =
                alpha << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);
        }
    }
    return S_OK;
}

HRESULT CpuDevice::Present(const RECT*, const RECT*, HWND, const void*) {
    // Back buffers are read only after queued draws land in them.
    finishDraws();
    // Once a frame, ask the X server whether it is still there: everything after a lost
    // connection fails instead of talking to it.
    if (takeFailedPresent() || (!isHeadless() && !checkDisplayConnection()) || !ready()) {
        return E_FAIL;
    }
    bool presented = true;
    for (std::size_t i = 0; i < swapChains_.size(); ++i) {
        CpuSurface* backBuffer = swapChains_[i]->backBuffer();
        // Rows have no padding, so the pitch is four bytes a pixel.
        const CpuPicture picture{backBuffer->pixels(), UINT(backBuffer->width()),
                                 UINT(backBuffer->height()), std::size_t(backBuffer->width()) * 4};
        // present is called before the &&, so every head is shown even after an earlier one fails.
        presented = presenters_[i]->present(picture) && presented;
    }
    return presented ? S_OK : E_FAIL;
}

const std::uint32_t* CpuDevice::picture(IDirect3DSurface9* surface) {
    auto* source = static_cast<CpuSurface*>(surface);
    if (source == nullptr || source->isDepth()) {
        return nullptr;
    }
    // Queued draws finish before the pixels are handed out; depth surfaces give null.
    finishDraws();
    return source->pixels();
}

HRESULT CpuDevice::ReadSurfacePixels(IDirect3DSurface9* surface, D3DCOLOR* pixels) {
    const std::uint32_t* picture = this->picture(surface);
    if (picture == nullptr || pixels == nullptr) {
        return E_FAIL;
    }
    auto* source = static_cast<CpuSurface*>(surface);
    // pixels must have room for width x height D3DCOLORs.
    std::memcpy(pixels, picture, std::size_t(source->width()) * source->height() * 4);
    return S_OK;
}

// --- drawing

bool CpuDevice::prepareDraw() {
    // With no target the draw calls return S_OK without drawing.
    if (renderTarget_ == nullptr) {
        return false;
    }
    if (targetDirty_) {
        // The depth fields stay at their defaults when no depth surface is bound.
        CpuTarget target;
        target.colour = renderTarget_->pixels();
        target.width = renderTarget_->width();
        target.height = renderTarget_->height();
        target.hasAlpha = renderTarget_->hasAlpha();
        if (depthStencil_ != nullptr) {
            target.depth = depthStencil_->depths();
            target.depthWidth = depthStencil_->width();
            target.depthHeight = depthStencil_->height();
        }
        core_->rasteriser.setTarget(target);
        targetDirty_ = false;
        // The pixel states depend on whether a depth surface exists, so they are rebuilt too.
        shadingDirty_ = true;
    }
    CpuShaderProgram* program = program_ != nullptr ? program_ : fixedFunction_;
    const RenderStates& s = renderStates_;
    if (program == fixedFunction_) {
        // The fixed-function uniforms: the transform, target size and stage 0's states.
        const D3DXMATRIX transform = multiply(multiply(world_, view_), projection_);
        program->setFloats(FF_TRANSFORM, &transform.m[0][0], 16);
        const float size[2] = {float(renderTarget_->width()), float(renderTarget_->height())};
        program->setFloats(FF_TARGET_SIZE, size, 2);
        const StageStates& stage = stageStates_[0];
        // Eight uniforms at consecutive locations from FF_PRETRANSFORMED: whether vertices are
        // pretransformed, whether stage 0 has a texture, then stage 0's colour and alpha
        // operations and arguments as floats.
        const float values[] = {
            (fvf_ & D3DFVF_XYZRHW) ? 1.0f : 0.0f, textures_[0] != nullptr ? 1.0f : 0.0f,
            float(stage[D3DTSS_COLOROP]),         float(stage[D3DTSS_COLORARG1]),
            float(stage[D3DTSS_COLORARG2]),       float(stage[D3DTSS_ALPHAOP]),
            float(stage[D3DTSS_ALPHAARG1]),       float(stage[D3DTSS_ALPHAARG2])};
        for (int i = 0; i < 8; ++i) {
            program->setFloats(FF_PRETRANSFORMED + i, &values[i], 1);
        }
    }
    CpuShading& shading = shading_;
    // Uniforms are packed on every draw, so SetShaderFloats needs no rebuild.
    program->packFragmentUniforms(shading.uniforms.data());
    if (!shadingDirty_) {
        // Only uniforms changed since the last draw.
        core_->rasteriser.beginDraw(shading.uniforms.data(), shading.uniformFloats);
        return true;
    }
    shadingDirty_ = false;
    shading.run = program->fragment().run;
    shading.levels = program->fragment().levels;
    shading.uniformFloats = program->packedFloats();
    shading.offsets = program->packedOffsets();
    // Every slot starts as an empty unit, so a texture bound for an earlier draw does not linger
    // in a slot now without one.
    for (int i = 0; i < CPU_MAX_SAMPLERS; ++i) {
        shading.samplers[std::size_t(i)] = CpuTextureUnit();
        if (std::size_t(i) < program->fragment().samplers.size()) {
            // The fixed-function program's only sampler reads stage 0.
            const DWORD stage = program == fixedFunction_ ? 0 : program->samplerStage(i);
            if (textures_[stage] != nullptr) {
                textures_[stage]->bindTo(&shading.samplers[std::size_t(i)], samplerStates_[stage]);
            }
        }
    }
    shading.varyings = program->inputFloats();
    CpuPixelStates& p = shading.states;
    // Depth testing needs both the state and a bound depth surface.
    p.depthTest = s[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_ != nullptr;
    p.depthFunc = s[D3DRS_ZFUNC];
    p.depthWrite = s[D3DRS_ZWRITEENABLE] != 0;
    p.alphaFunc = s[D3DRS_ALPHATESTENABLE] ? s[D3DRS_ALPHAFUNC] : DWORD(D3DCMP_ALWAYS);
    // Only the low byte of the reference is used.
    p.alphaRef = float(s[D3DRS_ALPHAREF] & 0xff);
    p.blend = s[D3DRS_ALPHABLENDENABLE] != 0;
    p.srcBlend = s[D3DRS_SRCBLEND];
    p.destBlend = s[D3DRS_DESTBLEND];
    p.blendOp = s[D3DRS_BLENDOP];
    const DWORD factor = s[D3DRS_BLENDFACTOR];
    // BLENDFACTOR is ARGB; it is split into RGBA floats, so 0x80ff0000 gives 1, 0, 0 and 128/255.
    p.blendFactor[0] = float((factor >> 16) & 0xff) / 255.0f;
    p.blendFactor[1] = float((factor >> 8) & 0xff) / 255.0f;
    p.blendFactor[2] = float(factor & 0xff) / 255.0f;
    p.blendFactor[3] = float(factor >> 24) / 255.0f;
    shading.cull = s[D3DRS_CULLMODE];
    // This comes last, because isTintedTexture reads the pixel states and samplers filled in
    // above.
    shading.tintedTexture = program == fixedFunction_ && isTintedTexture();
    core_->rasteriser.beginDraw(shading);
    return true;
}

// Stage 0 modulates the texture by the diffuse colour and takes the diffuse alpha, bilinear on
// one level, added by ONE or SRCALPHA, kept the larger of or not blended, without depth or
// alpha test (the screen quads and the sky's gradient).
bool CpuDevice::isTintedTexture() const {
    const StageStates& stage = stageStates_[0];
    // At stage 0 the current colour is the diffuse colour, so either argument counts.
    auto diffuse = [](DWORD arg) { return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; };
    const DWORD arg1 = stage[D3DTSS_COLORARG1], arg2 = stage[D3DTSS_COLORARG2];
    const bool tinted =
        stage[D3DTSS_COLOROP] == D3DTOP_MODULATE &&
        ((arg1 == D3DTA_TEXTURE && diffuse(arg2)) || (arg2 == D3DTA_TEXTURE && diffuse(arg1)));
    const bool diffuseAlpha =
        (stage[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG1 && diffuse(stage[D3DTSS_ALPHAARG1])) ||
        (stage[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG2 && diffuse(stage[D3DTSS_ALPHAARG2]));
    const CpuPixelStates& p = shading_.states;
    // A maximum takes no factors.
    const bool added = p.blend && p.blendOp == D3DBLENDOP_ADD && p.destBlend == D3DBLEND_ONE &&
                       (p.srcBlend == D3DBLEND_ONE || p.srcBlend == D3DBLEND_SRCALPHA);
    const bool maximum = p.blend && p.blendOp == D3DBLENDOP_MAX;
    // Every condition must hold: a stage 0 texture, the modulate and alpha selection above, a unit
    // sampling bilinearly from one level, no depth test, an alpha test that always passes, and an
    // added, maximum or unblended result.
    return textures_[0] != nullptr && tinted && diffuseAlpha &&
           shading_.samplers[0].bilinearOneLevel() && !p.depthTest &&
           p.alphaFunc == D3DCMP_ALWAYS && (added || maximum || !p.blend);
}

// Reads count vertices stride bytes apart, in FVF order: position, normal, diffuse, then the
// texture coordinate sets. Attributes the FVF lacks keep their defaults: w 1 and white colour.
// Returns the index of the first vertex queued.
std::uint32_t CpuDevice::transformVertices(const std::uint8_t* vertices, std::size_t count,
                                           UINT stride) {
    CpuShaderProgram* program = program_ != nullptr ? program_ : fixedFunction_;
    const CpuUniforms uniforms{program->uniformBlock(), program->vertexOffsets()};
    const DWORD fvf = fvf_;
    std::uint32_t first = 0;
    // The rasteriser hands out room for count vertices and the index of the first, which assemble
    // adds to every vertex number.
    CpuVertexOut* transformed = core_->rasteriser.addVertices(count, &first);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* at = vertices + i * stride;
        CpuVertexIn in{{0.0f, 0.0f, 0.0f, 1.0f}, {}, {1.0f, 1.0f, 1.0f, 1.0f}, {}, {}};
        if (fvf & D3DFVF_XYZRHW) {
            // XYZRHW takes four floats with the reciprocal w; XYZ takes three and leaves w at 1.
            std::memcpy(in.position, at, 16);
            at += 16;
        } else if (fvf & D3DFVF_XYZ) {
            std::memcpy(in.position, at, 12);
            at += 12;
        }
        if (fvf & D3DFVF_NORMAL) {
            std::memcpy(in.normal, at, 12);
            at += 12;
        }
        if (fvf & D3DFVF_DIFFUSE) {
            std::uint32_t c;
            std::memcpy(&c, at, 4);
            // D3DCOLOR is ARGB; the floats are RGBA in 0..1.
            in.colour[0] = float((c >> 16) & 0xff) / 255.0f;
            in.colour[1] = float((c >> 8) & 0xff) / 255.0f;
            in.colour[2] = float(c & 0xff) / 255.0f;
            in.colour[3] = float(c >> 24) / 255.0f;
            at += 4;
        }
        // TEX2 implies the first set as well, so it is read for either bit.
        if (fvf & (D3DFVF_TEX1 | D3DFVF_TEX2)) {
            std::memcpy(in.texCoord0, at, 8);
            at += 8;
        }
        if (fvf & D3DFVF_TEX2) {
            std::memcpy(in.texCoord1, at, 8);
        }
        CpuVertexOut out;
        program->vertex().run(uniforms, in, &out);
        // The fragment program's inputs, in its own order; the rest zero (clipping carries
        // them along).
        CpuVertexOut& linked = transformed[i];
        std::copy(out.position, out.position + 4, linked.position);
        const int inputs = program->inputFloats();
        for (int k = 0; k < inputs; ++k) {
            // inputFrom gives, for each fragment input, the vertex output it is read from.
            linked.varyings[k] = out.varyings[program->inputFrom(k)];
        }
        std::fill(linked.varyings + inputs, linked.varyings + CPU_MAX_VARYINGS, 0.0f);
    }
    return first;
}

template <typename Index>
void CpuDevice::assemble(D3DPRIMITIVETYPE type, std::size_t vertexCount, const Index* indexes,
                         std::size_t firstIndex, std::uint32_t queued) {
    // Indexes are rebased against firstIndex and shifted to the queue: with firstIndex 10 and
    // queued 100, index 12 names queued vertex 102.
    auto vertex = [&](std::size_t i) {
        return queued +
               std::uint32_t(indexes != nullptr ? std::size_t(indexes[i]) - firstIndex : i);
    };
    CpuRasteriser& rasteriser = core_->rasteriser;
    if (type == D3DPT_TRIANGLELIST) {
        // Leftover vertices short of a whole triangle are dropped.
        for (std::size_t i = 0; i + 2 < vertexCount; i += 3) {
            rasteriser.addTriangle(vertex(i), vertex(i + 1), vertex(i + 2));
        }
    } else if (type == D3DPT_TRIANGLESTRIP) {
        // Five strip vertices make (0,1,2), (2,1,3) and (2,3,4).
        for (std::size_t i = 0; i + 2 < vertexCount; ++i) {
            // Every second triangle of a strip is turned back to the strip's winding.
            if (i % 2 == 0) {
                rasteriser.addTriangle(vertex(i), vertex(i + 1), vertex(i + 2));
            } else {
                rasteriser.addTriangle(vertex(i + 1), vertex(i), vertex(i + 2));
            }
        }
    } else {
        // Five fan vertices make (0,1,2), (0,2,3) and (0,3,4).
        for (std::size_t i = 1; i + 1 < vertexCount; ++i) {
            rasteriser.addTriangle(vertex(0), vertex(i), vertex(i + 1));
        }
    }
}

HRESULT CpuDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (!drawsType(type)) {
        return refuse("primitive type " + std::to_string(type));
    }
    const std::size_t count = verticesOf(type, primitiveCount);
    // The stride must hold at least the FVF's vertex.
    if (stream_ == nullptr || streamStride_ == 0 || streamStride_ < fvfVertexSize(fvf_)) {
        return E_FAIL;
    }
    // With offset 0, startVertex 2, 6 vertices and stride 24, the buffer must hold 192 bytes.
    const std::size_t end = std::size_t(streamOffset_) +
                            (std::size_t(startVertex) + count) * std::size_t(streamStride_);
    if (end > stream_->length() || startVertex > stream_->length()) {
        return E_FAIL;
    }
    // An empty draw, or one with no target, succeeds without drawing, after the checks above.
    if (count == 0 || !prepareDraw()) {
        return S_OK;
    }
    const std::uint32_t queued = transformVertices(
        stream_->bytes() + streamOffset_ + std::size_t(startVertex) * streamStride_, count,
        streamStride_);
    // No indexes; the index type only fills the template.
    assemble<std::uint16_t>(type, count, nullptr, 0, queued);
    return S_OK;
}

HRESULT CpuDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                   const void* vertexData, UINT stride) {
    if (!drawsType(type)) {
        return refuse("primitive type " + std::to_string(type));
    }
    if (vertexData == nullptr || stride == 0 || stride < fvfVertexSize(fvf_)) {
        return E_FAIL;
    }
    const std::size_t count = verticesOf(type, primitiveCount);
    if (count == 0 || !prepareDraw()) {
        return S_OK;
    }
    const std::uint32_t queued =
        transformVertices(static_cast<const std::uint8_t*>(vertexData), count, stride);
    assemble<std::uint16_t>(type, count, nullptr, 0, queued);
    return S_OK;
}

HRESULT CpuDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                          UINT vertexCount, UINT primitiveCount,
                                          const void* indexData, bool index32,
                                          const void* vertexData, UINT stride) {
    if (!drawsType(type)) {
        return refuse("primitive type " + std::to_string(type));
    }
    if (vertexData == nullptr || indexData == nullptr || stride == 0 ||
        stride < fvfVertexSize(fvf_)) {
        return E_FAIL;
    }
    const std::size_t count = verticesOf(type, primitiveCount);
    if (count == 0 || vertexCount == 0) {
        return S_OK;
    }
    // Every index must name one of the vertices given.
    const std::size_t end = std::size_t(minVertexIndex) + vertexCount;
    // All indexes are checked before anything is transformed, so a bad draw queues nothing.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = index32 ? static_cast<const std::uint32_t*>(indexData)[i]
                                          : static_cast<const std::uint16_t*>(indexData)[i];
        if (index < minVertexIndex || index >= end) {
            return E_FAIL;
        }
    }
    if (!prepareDraw()) {
        return S_OK;
    }
    // Only the vertexCount vertices from minVertexIndex are transformed, which is why assemble
    // rebases the indexes by minVertexIndex.
    const std::uint32_t queued = transformVertices(
        static_cast<const std::uint8_t*>(vertexData) + std::size_t(minVertexIndex) * stride,
        vertexCount, stride);
    if (index32) {
        assemble(type, count, static_cast<const std::uint32_t*>(indexData), minVertexIndex, queued);
    } else {
        assemble(type, count, static_cast<const std::uint16_t*>(indexData), minVertexIndex, queued);
    }
    return S_OK;
}

}  // namespace kestravo
