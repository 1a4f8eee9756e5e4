/*
 * Implements a Direct3D 9 style device on the shared GL context: it makes textures, depth
 * renderbuffers, vertex buffers, shader programs and one swap chain per head. Render, sampler,
 * stage and transform states are only recorded when set, and are turned into GL through dirty
 * flags and the context's GlBindings when a draw needs them. Draws from client memory are copied
 * into a vertex ring and an index ring. Alike draws may be held, as a batch of instances or
 * triangles or as a fusion of screen quads, with the device registered as the context's holder.
 * Each entry point that touches GL first checks ready(), which also makes the context current.
 */
#include "platform/d3d9/gl_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/device_geometry.h"
#include "platform/d3d9/display.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/gl_draw_merging.h"
#include "platform/d3d9/gl_translate.h"
#include "platform/d3d9/present_parameters.h"
#include "platform/d3d9/recording_device.h"
#include "platform/d3d9/shader_sources.h"

namespace kestravo {

namespace {

// Largest side of any surface, whatever GL allows: bigger ones would take more memory than a
// screen saver should ask for.
constexpr UINT SURFACE_SIZE_LIMIT = 8192;
// Upper bound on CreateVertexBuffer's length: 64 << 20 is 67,108,864 bytes, and any longer request
// fails.
constexpr UINT VERTEX_BUFFER_LIMIT = 64u << 20;
// Starting sizes of the vertex and index rings, and also the chunk sizes writeToStream grows them
// by when a write does not fit.
constexpr std::size_t VERTEX_RING_SIZE = 4u << 20;
constexpr std::size_t INDEX_RING_SIZE = 1u << 20;

// Direct3D's pixel centres sit on whole numbers, GL's on halves: targets move by half a pixel,
// less a 128th so that an edge through a pixel centre falls on the side Direct3D's top-left
// rule puts it.
constexpr float PIXEL_SHIFT = 0.5f - 1.0f / 128.0f;

// Clears error flags left by earlier calls, so that the glFailed check after an allocation reports
// only errors raised by that allocation. The cap of 16 keeps the loop finite whatever glGetError
// keeps returning.
void drainGlErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Reads and clears up to 16 pending error flags; true if at least one was set. Every allocation
// below is bracketed by drainGlErrors before it and this check after it.
bool glFailed() {
    bool failed = false;
    for (int i = 0; i < 16; ++i) {
        if (glGetError() == GL_NO_ERROR) {
            break;
        }
        failed = true;
    }
    return failed;
}

// step must be nonzero. Example: roundUp(10, 4) is (10 + 3) / 4 * 4 = 12, and roundUp(12, 4) stays
// 12.
std::size_t roundUp(std::size_t value, std::size_t step) {
    return (value + step - 1) / step * step;
}

// Writes bytes into the streaming buffer bound at `target`, after what earlier draws used and
// starting on a multiple of `alignment`; returns the offset written at. A full buffer gets a
// fresh store of whole chunks; GL keeps the old one until the draws using it are done.
std::size_t writeToStream(GLenum target, std::size_t* size, std::size_t* used, std::size_t chunk,
                          std::size_t alignment, const void* data, std::size_t bytes) {
    // Example: with 100 bytes used and an alignment of 32, the write goes at 128. The space
    // skipped is never written.
    std::size_t offset = roundUp(*used, alignment);
    // A write that does not fit replaces the store: the new size is the larger of the old size and
    // the write rounded up to whole chunks, e.g. size 4 MiB, write 5 MiB, chunk 4 MiB gives 8 MiB;
    // writing then starts again at 0.
    if (offset + bytes > *size) {
        *size = std::max(*size, roundUp(bytes, chunk));
        glBufferData(target, GLsizeiptr(*size), nullptr, GL_STREAM_DRAW);
        offset = 0;
    }
    // Unsynchronised: the range written has not been used since the store was made, so GL
    // need not wait for earlier draws.
    void* mapped = glMapBufferRange(
        target, GLintptr(offset), GLsizeiptr(bytes),
        GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    // When mapping fails nothing is copied; the range is still counted as used and its offset
    // returned.
    if (mapped != nullptr) {
        std::memcpy(mapped, data, bytes);
        glUnmapBuffer(target);
    }
    *used = offset + bytes;
    return offset;
}

// Internal format of a colour surface; 0 for formats the device does not offer. X8R8G8B8 has
// no alpha: GL then reads and blends with alpha 1, as Direct3D does.
GLenum colourFormat(D3DFORMAT format) {
    // Only these two formats can become colour surfaces or textures; CreateTexture and
    // makeColourSurface fail on a 0.
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return GL_RGBA8;
        case D3DFMT_X8R8G8B8:
            return GL_RGB8;
        default:
            return 0;
    }
}

// Packs the low four bits of five sampler states into a key: address U in bits 0-3, V in 4-7, mag
// filter in 8-11, min filter in 12-15, mip filter in 16-19. Example: U = 1 and V = 3 with the rest
// 0 give 0x31. Sampler states outside these five do not enter the key.
std::uint32_t samplerKey(const SamplerStates& s) {
    return (s[D3DSAMP_ADDRESSU] & 0xf) | (s[D3DSAMP_ADDRESSV] & 0xf) << 4 |
           (s[D3DSAMP_MAGFILTER] & 0xf) << 8 | (s[D3DSAMP_MINFILTER] & 0xf) << 12 |
           (s[D3DSAMP_MIPFILTER] & 0xf) << 16;
}

}  // namespace

// The smaller of GL's texture and renderbuffer limits, a negative value taken as 0, then capped at
// SURFACE_SIZE_LIMIT. Example: limits of 16384 and 16384 give 8192; a texture limit of 4096 gives
// 4096.
UINT GlDevice::maxSurfaceSize(const GlContext& context) {
    int gl = std::min(context.maxTextureSize(), context.maxRenderbufferSize());
    return std::min(SURFACE_SIZE_LIMIT, UINT(std::max(gl, 0)));
}

// Needs a usable context that can be made current. A device that fails partway is given back
// through Release, so its destructor undoes whatever was made before the failure.
GlDevice* GlDevice::create(std::shared_ptr<GlContext> context,
                           const std::vector<D3DPRESENT_PARAMETERS>& heads, UINT firstAdapter,
                           bool adapterGroup) {
    if (context == nullptr || !context->usable() || !context->makeCurrent()) {
        return nullptr;
    }
    auto* device = new GlDevice(std::move(context));
    device->firstAdapter_ = firstAdapter;
    device->adapterGroup_ = adapterGroup;
    // The fixed-function program is built before any window surface, so a context unable to build
    // programs fails before windows are touched.
    if (!device->makeFixedFunctionPrograms() || !device->makeSwapChains(heads)) {
        device->Release();
        return nullptr;
    }
    // Runs only once the swap chains exist, since it reads autoDepth_ and the render target.
    device->restoreDefaults();
    return device;
}

// Makes the device's shared GL objects: the two streaming rings, the instance record buffer with
// its buffer texture, and the fixed render state that never changes afterwards.
GlDevice::GlDevice(std::shared_ptr<GlContext> context) : context_(std::move(context)) {
    GlBindings& bindings = context_->bindings();
    // Errors left by other users of the shared context would otherwise be blamed on later
    // allocations.
    drainGlErrors();
    glGenBuffers(1, &vertexRing_);
    bindings.arrayBuffer(vertexRing_);
    vertexRingSize_ = VERTEX_RING_SIZE;
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexRingSize_), nullptr, GL_STREAM_DRAW);
    glGenBuffers(1, &indexRing_);
    // The index ring goes on the copy-write target: the element array binding belongs to whichever
    // vertex array is bound, and binding the ring there now would change that vertex array.
    glBindBuffer(GL_COPY_WRITE_BUFFER, indexRing_);
    indexRingSize_ = INDEX_RING_SIZE;
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(indexRingSize_), nullptr, GL_STREAM_DRAW);
    // Current attribute values are context state, so setting them once here serves every vertex
    // array.
    setConstantAttributes();
    // Instance records of merged draws: RGBA float texels of a buffer, read by texelFetch.
    glGenBuffers(1, &instanceBuffer_);
    glBindBuffer(GL_TEXTURE_BUFFER, instanceBuffer_);
    // A one-texel store so that the buffer texture has storage from the start; sendInstances
    // replaces it with each run of records.
    glBufferData(GL_TEXTURE_BUFFER, 16, nullptr, GL_STREAM_DRAW);
    glGenTextures(1, &instanceTexture_);
    bindings.bufferTexture(instanceTexture_);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, instanceBuffer_);
    // Bounds how many instance records one instanced draw can read; sendInstances splits larger
    // groups by it.
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &maxInstanceTexels_);
    // Merging and fusion are on unless the variable is exactly "1"; "0", "yes" or an empty value
    // leave them on.
    const char* noBatch = std::getenv("KESTRAVO_NO_BATCH");
    mergeDraws_ = noBatch == nullptr || std::strcmp(noBatch, "1") != 0;
    const char* noFusion = std::getenv("KESTRAVO_NO_FUSION");
    fuseQuads_ = noFusion == nullptr || std::strcmp(noFusion, "1") != 0;
    fusion_.init(context_, this);
    // Targets hold their top row in GL's row 0, which turns the picture over and with it the
    // winding: Direct3D's clockwise front faces are GL's counter-clockwise ones.
    glFrontFace(GL_CCW);
    // Scissoring stays off between calls; Clear and ColorFill turn it on only around their own
    // clears.
    glDisable(GL_SCISSOR_TEST);
    // Rows of 4-byte BGRA pixels always end on a 4-byte boundary, so reads and uploads see tightly
    // packed rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

GlDevice::~GlDevice() {
    // Done first, so the context never calls back into a device that is being destroyed. Held
    // draws are dropped, not sent.
    context_->forgetHeldDraws(this);
    batch_.clear();
    fusion_.clear();
    // References to surfaces and textures go before the swap chains, which hold the back buffers.
    releaseBindings();
    releaseSwapChains();
    fusion_.release();
    fixedPrograms_.release();
    // GL names are deleted only while the context still works; after the display is gone they are
    // left alone.
    if (context_->usable() && context_->makeCurrent()) {
        GlBindings& bindings = context_->bindings();
        for (auto& [key, vertexArray] : streamVertexArrays_) {
            bindings.forgetVertexArray(vertexArray);
            glDeleteVertexArrays(1, &vertexArray);
        }
        // Each unit's sampler is unbound through the record before the sampler is deleted, so the
        // record never keeps a name that GL may hand out again.
        for (auto& [key, sampler] : samplers_) {
            for (int unit = 0; unit <= GlBindings::STAGE_UNITS; ++unit) {
                bindings.sampler(unit, 0);
            }
            glDeleteSamplers(1, &sampler);
        }
        // The record is told of each deletion, since GL may reuse the name for a new buffer, which
        // a stale record would then skip binding.
        bindings.forgetArrayBuffer(vertexRing_);
        glDeleteBuffers(1, &vertexRing_);
        glDeleteBuffers(1, &indexRing_);
        bindings.forgetBufferTexture(instanceTexture_);
        glDeleteTextures(1, &instanceTexture_);
        glDeleteBuffers(1, &instanceBuffer_);
    }
}

// Fails once the display has been closed, replaced or lost, and also when the context cannot be
// made current.
bool GlDevice::ready() {
    return context_->usable() && context_->makeCurrent();
}

// The programs are built as draws need them; the commonest one is built now, to find out early
// whether GL can build them at all.
bool GlDevice::makeFixedFunctionPrograms() {
    fixedPrograms_.init(context_, this);
    // The state of Direct3D's stage 0 defaults, not pretransformed, untextured and without alpha
    // test, in the field order fixedFunctionState uses.
    return fixedPrograms_.select(FixedFunctionState{0, 0, D3DTOP_MODULATE, D3DTA_TEXTURE,
                                                    D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                                                    D3DTA_CURRENT, 0}) != nullptr;
}

// A single-level texture with a framebuffer, used for back buffers. Sizes of 0 or above
// maxSurfaceSize fail before GL is called.
GlSurface* GlDevice::makeColourSurface(UINT width, UINT height, D3DFORMAT format, DWORD usage) {
    GLenum internal = colourFormat(format);
    UINT limit = maxSurfaceSize(*context_);
    if (internal == 0 || width == 0 || height == 0 || width > limit || height > limit) {
        return nullptr;
    }
    drainGlErrors();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The spare unit, so the textures bound to the stages stay as they are.
    context_->bindings().textureForUpload(texture);
    // With the top level set to 0, the single level makes the texture complete whatever min filter
    // a sampler later asks for.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), GLsizei(width), GLsizei(height), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    if (glFailed()) {
        context_->bindings().forgetTexture(texture);
        glDeleteTextures(1, &texture);
        return nullptr;
    }
    D3DSURFACE_DESC desc{format, usage, D3DPOOL_DEFAULT, width, height};
    auto* surface = new GlSurface(context_, this, desc, texture, 0, nullptr);
    // A framebuffer of 0 means the texture could not be attached as a render target.
    if (surface->framebuffer() == 0) {
        surface->Release();
        return nullptr;
    }
    return surface;
}

// One back buffer and swap chain per head, in head order. On failure the chains already made stay
// in swapChains_ for the caller to release.
bool GlDevice::makeSwapChains(const std::vector<D3DPRESENT_PARAMETERS>& heads) {
    for (const D3DPRESENT_PARAMETERS& head : heads) {
        GlSurface* backBuffer = makeColourSurface(head.BackBufferWidth, head.BackBufferHeight,
                                                  head.BackBufferFormat, D3DUSAGE_RENDERTARGET);
        if (backBuffer == nullptr) {
            return false;
        }
        // The back buffer starts black, as a new window would show.
        context_->bindings().framebuffer(backBuffer->framebuffer());
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        int width = 0, height = 0;
        void* windowSurface = nullptr;
        // A window with a headless size gets no EGL surface; its swap chain holds a null window
        // surface.
        if (!headlessWindowSize(head.hDeviceWindow, &width, &height)) {
            EGLSurface surface = context_->createWindowSurface(head.hDeviceWindow);
            if (surface == EGL_NO_SURFACE) {
                // Until the swap chain is made, the back buffer is released here.
                backBuffer->Release();
                return false;
            }
            windowSurface = surface;
            // Only the first head waits for the monitor's refresh; the others follow it.
            if (!swapChains_.empty()) {
                context_->setSwapInterval(surface, 0);
            }
        }
        // Each head is placed by its index among the heads, counted before the push below.
        HeadPlacement placement =
            placementOfHead(head.Windowed, firstAdapter_, UINT(swapChains_.size()),
                            UINT(heads.size()), adapterGroup_);
        swapChains_.push_back(new GlSwapChain(context_, this, backBuffer, head.hDeviceWindow,
                                              windowSurface, placement));
    }
    // The automatic depth surface follows the first head alone: D16 at its back buffer size, used
    // with every head.
    heads_ = heads;
    const D3DPRESENT_PARAMETERS& first = heads.front();
    if (first.EnableAutoDepthStencil) {
        IDirect3DSurface9* depth = nullptr;
        if (FAILED(CreateDepthStencilSurface(first.BackBufferWidth, first.BackBufferHeight,
                                             D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 0, &depth,
                                             nullptr))) {
            return false;
        }
        // CreateDepthStencilSurface only makes GlSurface objects.
        autoDepth_ = static_cast<GlSurface*>(depth);
    }
    // The render target starts as the first head's back buffer; the depth surface is null when no
    // automatic depth was asked for.
    rebind(renderTarget_, swapChains_.front()->backBuffer());
    rebind(depthStencil_, autoDepth_);
    return true;
}

// The target and depth references go before the chains, which hold the back buffers.
void GlDevice::releaseSwapChains() {
    safeRelease(renderTarget_);
    safeRelease(depthStencil_);
    safeRelease(autoDepth_);
    for (GlSwapChain* chain : swapChains_) {
        chain->Release();
    }
    swapChains_.clear();
}

void GlDevice::restoreDefaults() {
    // Held draws were drawn under the states about to be reset, so they go out first.
    sendHeld();
    orderFreeKnown_ = false;
    // Direct3D's default depth enable depends on whether an automatic depth surface exists.
    resetStates(autoDepth_ != nullptr);
    targetDirty_ = renderStatesDirty_ = transformDirty_ = true;
    // Every bit set, so each stage's texture and sampler are bound again on the next draw.
    texturesDirty_ = ~0u;
    if (ready()) {
        applyRenderStates();
        // Only after this first full apply does GlBindings skip blend, depth and cull calls that
        // would change nothing.
        context_->bindings().markKnown();
    }
}

// --- resources -------------------------------------------------------------------------------

HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, void*) {
    // Levels are made with the size halved and floored at 1: a 256x64 texture with a full chain
    // has levels 256x64, 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1 and 1x1. Render target textures
    // always get one level.
    if (texture == nullptr) {
        return E_FAIL;
    }
    *texture = nullptr;
    GLenum internal = colourFormat(format);
    UINT limit = maxSurfaceSize(*context_);
    if (!ready() || internal == 0 || width == 0 || height == 0 || width > limit || height > limit) {
        return E_FAIL;
    }
    UINT chain = fullChainLength(width, height);
    if (usage & D3DUSAGE_RENDERTARGET) {
        levels = 1;
    } else if (levels == 0 || levels > chain) {
        levels = chain;
    }
    drainGlErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    context_->bindings().textureForUpload(name);
    // The top level is the last one made, so a partial chain is still complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    std::vector<D3DSURFACE_DESC> descs;
    UINT w = width, h = height;
    for (UINT level = 0; level < levels; ++level) {
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(internal), GLsizei(w), GLsizei(h), 0,
                     GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        descs.push_back(D3DSURFACE_DESC{format, usage, pool, w, h});
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    // Errors are checked once, after every level: a failure at any level deletes the whole
    // texture.
    if (glFailed()) {
        context_->bindings().forgetTexture(name);
        glDeleteTextures(1, &name);
        return E_FAIL;
    }
    auto* made = new GlTexture(context_, this, name, descs);
    // A render target texture whose first level cannot get a framebuffer is given back and fails.
    if ((usage & D3DUSAGE_RENDERTARGET) && made->level(0)->framebuffer() == 0) {
        made->Release();
        return E_FAIL;
    }
    *texture = made;
    return S_OK;
}

// Only D16 is accepted; multisampling and discard are ignored. The renderbuffer is bound without
// the record, which does not track renderbuffers.
HRESULT GlDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                            IDirect3DSurface9** surface, void*) {
    if (surface == nullptr) {
        return E_FAIL;
    }
    *surface = nullptr;
    UINT limit = maxSurfaceSize(*context_);
    if (!ready() || format != D3DFMT_D16 || width == 0 || height == 0 || width > limit ||
        height > limit) {
        return E_FAIL;
    }
    drainGlErrors();
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, GLsizei(width), GLsizei(height));
    if (glFailed()) {
        glDeleteRenderbuffers(1, &renderbuffer);
        return E_FAIL;
    }
    D3DSURFACE_DESC desc{format, 0, D3DPOOL_DEFAULT, width, height};
    *surface = new GlSurface(context_, this, desc, renderbuffer);
    return S_OK;
}

// The store is allocated with undefined contents for the buffer to fill; usage, vertex format and
// pool are ignored.
HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL,
                                     IDirect3DVertexBuffer9** buffer, void*) {
    if (buffer == nullptr) {
        return E_FAIL;
    }
    *buffer = nullptr;
    if (!ready() || length == 0 || length > VERTEX_BUFFER_LIMIT) {
        return E_FAIL;
    }
    drainGlErrors();
    GLuint name = 0;
    glGenBuffers(1, &name);
    context_->bindings().arrayBuffer(name);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(length), nullptr, GL_STATIC_DRAW);
    if (glFailed()) {
        context_->bindings().forgetArrayBuffer(name);
        glDeleteBuffers(1, &name);
        return E_FAIL;
    }
    *buffer = new GlVertexBuffer(context_, this, name, length);
    return S_OK;
}

HRESULT GlDevice::CreateShaderProgram(const char* vertexSource, const char* fragmentSource,
                                      IShaderProgram** program, std::string* errors) {
    if (program == nullptr) {
        return E_FAIL;
    }
    *program = nullptr;
    if (vertexSource == nullptr || fragmentSource == nullptr) {
        return E_FAIL;
    }
    if (!ready()) {
        if (errors != nullptr) {
            *errors = "the display is gone";
        }
        return E_FAIL;
    }
    std::string text;
    // The build log goes to errors on success too, so callers can see warnings; a name of 0 means
    // the build failed.
    GLuint name = GlShaderProgram::build(vertexSource, fragmentSource, &text);
    if (errors != nullptr) {
        *errors = text;
    }
    if (name == 0) {
        return E_FAIL;
    }
    *program = new GlShaderProgram(context_, this, name, vertexSource, fragmentSource);
    return S_OK;
}

// --- targets and frames ----------------------------------------------------------------------

void GlDevice::targetSize(float* width, float* height) const {
    *width = float(renderTarget_->desc().Width);
    *height = float(renderTarget_->desc().Height);
}

HRESULT GlDevice::Clear(DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z,
                        DWORD) {
    // Stencil clears always fail, as does a depth clear without a depth surface.
    if (!ready() || (flags & D3DCLEAR_STENCIL) ||
        ((flags & D3DCLEAR_ZBUFFER) && depthStencil_ == nullptr)) {
        return E_FAIL;
    }
    sendHeld();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        // D3DCOLOR as alpha, red, green, blue from the top byte down: 0x80FF0000 clears to red 1,
        // green 0, blue 0, alpha 128 / 255, about 0.502.
        glClearColor(float((colour >> 16) & 0xff) / 255.0f, float((colour >> 8) & 0xff) / 255.0f,
                     float(colour & 0xff) / 255.0f, float(colour >> 24) / 255.0f);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        // glClear leaves depth unwritten while the write mask is off, so the mask is forced on
        // here.
        context_->bindings().depthMask(true);
        renderStatesDirty_ = true;  // the next draw sets the write mask back
    }
    // Flags that ask for nothing succeed without binding anything.
    if (mask == 0) {
        return S_OK;
    }
    if (renderTarget_->framebufferWith(depthStencil_) == 0) {
        return E_FAIL;
    }
    const D3DSURFACE_DESC& desc = renderTarget_->desc();
    if (rectCount == 0 || rects == nullptr) {
        glClear(mask);
        return S_OK;
    }
    // Targets keep their top row in GL's row 0, so a rectangle's top edge is the scissor's y
    // unchanged. Rectangles that clip to nothing are skipped.
    glEnable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < rectCount; ++i) {
        RECT r;
        if (clipRect(&rects[i], desc.Width, desc.Height, &r)) {
            glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
            glClear(mask);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    return S_OK;
}

// Fills through the surface's own framebuffer, without the device's depth surface; the next draw
// binds the target again through framebufferWith.
HRESULT GlDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) {
    auto* target = static_cast<GlSurface*>(surface);
    if (target == nullptr || target->isDepth() || !ready()) {
        return E_FAIL;
    }
    sendHeld();
    const D3DSURFACE_DESC& desc = target->desc();
    RECT r;
    // A given rectangle that clips to nothing fails; with no rectangle the whole surface is
    // filled.
    if (!clipRect(rect, desc.Width, desc.Height, &r)) {
        return rect != nullptr ? E_FAIL : S_OK;
    }
    GLuint framebuffer = target->framebuffer();
    if (framebuffer == 0) {
        return E_FAIL;
    }
    context_->bindings().framebuffer(framebuffer);
    glClearColor(float((colour >> 16) & 0xff) / 255.0f, float((colour >> 8) & 0xff) / 255.0f,
                 float(colour & 0xff) / 255.0f, float(colour >> 24) / 255.0f);
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    return S_OK;
}

// Copies colour between two distinct colour surfaces; a missing rectangle means the whole surface,
// and a rectangle reaching outside its surface fails.
HRESULT GlDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                              IDirect3DSurface9* dest, const RECT* destRect,
                              D3DTEXTUREFILTERTYPE filter) {
    auto* from = static_cast<GlSurface*>(source);
    auto* to = static_cast<GlSurface*>(dest);
    if (from == nullptr || to == nullptr || from == to || from->isDepth() || to->isDepth() ||
        !ready()) {
        return E_FAIL;
    }
    sendHeld();
    const D3DSURFACE_DESC& fd = from->desc();
    const D3DSURFACE_DESC& td = to->desc();
    RECT s = sourceRect ? *sourceRect : RECT{0, 0, std::int32_t(fd.Width), std::int32_t(fd.Height)};
    RECT d = destRect ? *destRect : RECT{0, 0, std::int32_t(td.Width), std::int32_t(td.Height)};
    if (!insideSurface(s, fd.Width, fd.Height) || !insideSurface(d, td.Width, td.Height)) {
        return E_FAIL;
    }
    GLuint read = from->framebuffer();
    GLuint draw = to->framebuffer();
    if (read == 0 || draw == 0) {
        return E_FAIL;
    }
    // Both keep their top row in GL's row 0, so rectangles carry over unchanged.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                      GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    context_->bindings().forgetFramebuffer();
    return S_OK;
}

HRESULT GlDevice::Present(const RECT*, const RECT*, HWND, const void*) {
    // Once a frame, ask the X server whether it is still there: everything after a lost
    // connection fails instead of talking to it.
    sendHeld();
    if (takeFailedPresent() || (context_->isX11() && !checkDisplayConnection()) || !ready()) {
        return E_FAIL;
    }
    bool presented = true;
    // present() is called before the && so that every chain presents even after an earlier one
    // failed.
    for (GlSwapChain* chain : swapChains_) {
        presented = chain->present() && presented;
    }
    context_->bindings().forgetFramebuffer();
    // The display may be lost during the swaps, so ready() is asked again.
    return presented && ready() ? S_OK : E_FAIL;
}

// Takes one parameter block per existing head, settles them, and remakes the swap chains, keeping
// the automatic depth surface where it can; the settled parameters are copied back to the caller.
HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (parameters == nullptr || !ready()) {
        return E_FAIL;
    }
    sendHeld();
    std::vector<D3DPRESENT_PARAMETERS> heads(parameters, parameters + swapChains_.size());
    if (!settlePresentParameters(heads, heads_.front().hDeviceWindow, currentAdapters(),
                                 firstAdapter_, maxSurfaceSize(*context_))) {
        return E_FAIL;
    }
    bool remade = remakeKeepingOwnDepth(autoDepth_, [&] {
        releaseSwapChains();
        return makeSwapChains(heads);
    });
    // A failed remake leaves the device with no swap chains.
    if (!remade) {
        releaseSwapChains();
        return E_FAIL;
    }
    std::copy(heads.begin(), heads.end(), parameters);
    restoreDefaults();
    return S_OK;
}

HRESULT GlDevice::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) {
    return swapChainAt(swapChains_, index, swapChain);
}

// --- state -----------------------------------------------------------------------------------

void GlDevice::stateChanging(StateChange change, DWORD index) {
    // Marks what a state change makes GL stale and decides whether held draws go out first: they
    // are sent whenever they would read the new value at the time they are sent.
    switch (change) {
        case StateChange::RenderState:
            // Held screen quads keep the states they were drawn with.
            if (fusion_.empty()) {
                sendHeld();
            }
            renderStatesDirty_ = true;
            // orderFree reads render states, so its cached answer is recomputed.
            orderFreeKnown_ = false;
            break;
        case StateChange::SamplerState:
            // Held draws bind samplers from the current sampler states when they are sent, so the
            // old ones must be used first.
            sendHeld();
            texturesDirty_ |= 1u << index;
            break;
        case StateChange::StageState:
            sendHeld();
            break;
        case StateChange::Transform:
            sendHeld();
            // The fixed-function transform is computed when draws are sent, so held draws go out
            // under the old one.
            transformDirty_ = true;
            break;
        case StateChange::Texture:
            // Held draws keep the textures they were drawn with.
            texturesDirty_ |= 1u << index;
            break;
        case StateChange::VertexFormat:  // the fixed-function program is chosen at each draw
            break;
        case StateChange::ShaderProgram:
            sendHeld();
            break;
        case StateChange::RenderTarget:
            sendHeld();
            // Held draws go to whatever target is bound when they are sent.
            targetDirty_ = true;
            break;
        case StateChange::DepthSurface:
            sendHeld();
            // The depth test depends on a depth surface being present, so render states and the
            // order-free test are redone too.
            targetDirty_ = renderStatesDirty_ = true;
            orderFreeKnown_ = false;
            break;
        case StateChange::SceneEnd:
            sendHeld();
            break;
        case StateChange::Material:  // the show draws with lighting off
        case StateChange::Stream:    // held draws keep the stream they were drawn from
            break;
    }
}

// --- turning state into GL -------------------------------------------------------------------

void GlDevice::applyRenderStates() {
    // Depth testing also needs a depth surface: ZENABLE on with no depth surface tests nothing.
    GlBindings& bindings = context_->bindings();
    const RenderStates& s = renderStates_;
    bool depthTest = s[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_ != nullptr;
    bindings.depth(depthTest, glCompareFunc(s[D3DRS_ZFUNC]), s[D3DRS_ZWRITEENABLE] != 0);
    bindings.blend(s[D3DRS_ALPHABLENDENABLE] != 0, glBlendFactor(s[D3DRS_SRCBLEND]),
                   glBlendFactor(s[D3DRS_DESTBLEND]), glBlendEquation(s[D3DRS_BLENDOP]),
                   s[D3DRS_BLENDFACTOR]);
    // Direct3D culls by the winding seen on screen: CCW (the default) removes
    // counter-clockwise triangles, which are GL's back faces here (see the constructor).
    GLenum face = s[D3DRS_CULLMODE] == D3DCULL_CCW  ? GL_BACK
                  : s[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT
                                                    : 0;
    bindings.cull(face);
    renderStatesDirty_ = false;
}

// The key the fixed-function program is chosen by; its field order matches the literal in
// makeFixedFunctionPrograms.
FixedFunctionState GlDevice::fixedFunctionState() const {
    const StageStates& stage = stageStates_[0];
    // A test with ALWAYS passes everything, so it counts as off and selects the same program as no
    // test.
    const bool alphaTest = renderStates_[D3DRS_ALPHATESTENABLE] != 0 &&
                           renderStates_[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
    return {
        (fvf_ & D3DFVF_XYZRHW) ? 1 : 0, textures_[0] != nullptr ? 1 : 0, int(stage[D3DTSS_COLOROP]),
        int(stage[D3DTSS_COLORARG1]),   int(stage[D3DTSS_COLORARG2]),    int(stage[D3DTSS_ALPHAOP]),
        int(stage[D3DTSS_ALPHAARG1]),   int(stage[D3DTSS_ALPHAARG2]),    alphaTest ? 1 : 0};
}

void GlDevice::applyFixedFunction() {
    // Direct3D multiplies row vectors, so world, then view, then projection; the product is remade
    // only when a transform has changed.
    if (transformDirty_) {
        fixedTransform_ = multiply(multiply(world_, view_), projection_);
        transformDirty_ = false;
    }
    float width = 0.0f, height = 0.0f;
    targetSize(&width, &height);
    fixedPrograms_.setUniforms(fixedTransform_, width, height);
}

// One GL sampler per distinct key, made on first use and kept until the device is destroyed.
GLuint GlDevice::samplerFor(const SamplerStates& states) {
    std::uint32_t key = samplerKey(states);
    auto found = samplers_.find(key);
    if (found != samplers_.end()) {
        return found->second;
    }
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(glAddressMode(states[D3DSAMP_ADDRESSU])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(glAddressMode(states[D3DSAMP_ADDRESSV])));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        GLint(glMagFilter(states[D3DSAMP_MAGFILTER])));
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        GLint(glMinFilter(states[D3DSAMP_MINFILTER], states[D3DSAMP_MIPFILTER])));
    samplers_[key] = sampler;
    return sampler;
}

void GlDevice::applyTextures() {
    GlBindings& bindings = context_->bindings();
    // Only stages whose bit is set are rebound, and the loop stops once no bit is left: with 0b101
    // stages 0 and 2 are bound and the loop ends after stage 2.
    for (int stage = 0; texturesDirty_ != 0 && stage < MAX_TEXTURE_STAGES; ++stage) {
        if (texturesDirty_ & (1u << stage)) {
            bindings.texture(stage, textures_[stage] ? textures_[stage]->name() : 0);
            bindings.sampler(stage, samplerFor(samplerStates_[stage]));
            texturesDirty_ &= ~(1u << stage);
        }
    }
}

// Generic attributes with no array enabled read these current values.
void GlDevice::setConstantAttributes() {
    // Elements a vertex format lacks read as these: no colour is white, as in Direct3D.
    glVertexAttrib4f(ATTRIBUTE_COLOR, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(ATTRIBUTE_NORMAL, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(ATTRIBUTE_TEXCOORD0, 0.0f, 0.0f, 0.0f, 1.0f);
    glVertexAttrib4f(ATTRIBUTE_TEXCOORD1, 0.0f, 0.0f, 0.0f, 1.0f);
    staleAttributes_ = 0;
}

// Brings GL up to date for one draw with the given program, or the fixed-function one when program
// is null: attribute defaults, target and viewport, render states, program, prelude uniforms,
// uniforms, then textures.
bool GlDevice::prepareDraw(GlShaderProgram* program, DWORD fvf) {
    constexpr DWORD optional = D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEX2;
    // staleAttributes_ holds the optional elements some earlier format read from arrays, since GL
    // does not keep an attribute's current value across a draw that read it from an array.
    // Example: a draw with DIFFUSE sets that bit; a later format without DIFFUSE sets the
    // constants again, so its colour reads white.
    if (staleAttributes_ & ~fvf & optional) {
        setConstantAttributes();
    }
    staleAttributes_ |= fvf & optional;
    // Binds the target with the current depth surface; 0 means no usable framebuffer, and nothing
    // is drawn.
    if (renderTarget_->framebufferWith(depthStencil_) == 0) {
        return false;
    }
    float width = 0.0f, height = 0.0f;
    targetSize(&width, &height);
    GlBindings& bindings = context_->bindings();
    bindings.viewport(GLsizei(width), GLsizei(height));
    if (renderStatesDirty_) {
        applyRenderStates();
    }
    GlShaderProgram* used =
        program != nullptr ? program : fixedPrograms_.select(fixedFunctionState());
    if (used == nullptr) {
        return false;
    }
    bindings.program(used->name());
    int alphaFunc = renderStates_[D3DRS_ALPHATESTENABLE] ? int(renderStates_[D3DRS_ALPHAFUNC])
                                                         : int(D3DCMP_ALWAYS);
    // The shift in clip units: 2 * 0.4921875 / 800 is about 0.00123 for an 800-pixel target. The
    // alpha reference is its low byte, 0 to 255; with the test off the function is ALWAYS.
    used->syncPrelude(2.0f * PIXEL_SHIFT / width, 2.0f * PIXEL_SHIFT / height, alphaFunc,
                      float(renderStates_[D3DRS_ALPHAREF] & 0xff));
    if (program == nullptr) {
        applyFixedFunction();
    }
    // Only values changed since the last upload go to GL.
    used->uniforms().uploadChanged();
    applyTextures();
    return true;
}

// One vertex array per vertex format and stride, over the vertex ring from offset 0; draws choose
// their vertices by first index. glBufferData keeps the ring's name, so these arrays stay valid
// when the ring gets a new store.
GLuint GlDevice::streamVertexArray(DWORD fvf, UINT stride) {
    auto key = std::make_pair(fvf, stride);
    auto found = streamVertexArrays_.find(key);
    if (found != streamVertexArrays_.end()) {
        return found->second;
    }
    GlBindings& bindings = context_->bindings();
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    bindings.vertexArray(vertexArray);
    bindings.arrayBuffer(vertexRing_);
    if (!describeVertexFormat(fvf, stride, 0)) {
        // Unbound before deletion so that the record does not keep the deleted name.
        bindings.vertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
        return 0;
    }
    // Bound while the vertex array is, so that the array records the index ring as its element
    // buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexRing_);
    streamVertexArrays_[key] = vertexArray;
    return vertexArray;
}

GLint GlDevice::streamVertices(const void* data, std::size_t bytes, UINT stride) {
    GlBindings& bindings = context_->bindings();
    bindings.arrayBuffer(vertexRing_);
    // Vertices start on a whole vertex, so draws address them by index with the attribute
    // pointers of the vertex array left alone.
    std::size_t offset = writeToStream(GL_ARRAY_BUFFER, &vertexRingSize_, &vertexRingUsed_,
                                       VERTEX_RING_SIZE, stride, data, bytes);
    // Example: stride 28 with 100 bytes used writes at 112, which is vertex 4.
    return GLint(offset / stride);
}

GLintptr GlDevice::streamIndexes(const void* data, std::size_t bytes) {
    // The copy-write target leaves the element binding of whatever vertex array is bound
    // untouched. A 4-byte alignment suits 16-bit and 32-bit indexes alike.
    glBindBuffer(GL_COPY_WRITE_BUFFER, indexRing_);
    return GLintptr(writeToStream(GL_COPY_WRITE_BUFFER, &indexRingSize_, &indexRingUsed_,
                                  INDEX_RING_SIZE, 4, data, bytes));
}

// --- drawing ---------------------------------------------------------------------------------

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    GLenum mode = glPrimitive(type);
    UINT count = verticesForPrimitives(type, primitiveCount);
    // Draws from the vertex buffer set as stream source; the bounds check below keeps them within
    // its length.
    if (mode == GL_INVALID_ENUM || stream_ == nullptr || streamStride_ == 0 || !ready()) {
        return E_FAIL;
    }
    // Example: offset 0, stride 20, start 10 and 6 vertices need 320 bytes of the buffer.
    std::size_t end = streamOffset_ + (std::size_t(startVertex) + count) * streamStride_;
    if (end > stream_->length()) {
        return E_FAIL;
    }
    // A draw of no vertices succeeds without drawing; a draw taken into an instance batch is drawn
    // when the batch is sent.
    if (count == 0 || holdInstance(mode, startVertex, count)) {
        return S_OK;
    }
    sendHeld();
    GLuint vertexArray = stream_->vertexArray(fvf_, streamStride_, streamOffset_);
    if (vertexArray == 0 || !prepareDraw(program_, fvf_)) {
        return E_FAIL;
    }
    context_->bindings().vertexArray(vertexArray);
    glDrawArrays(mode, GLint(startVertex), GLsizei(count));
    ++glDraws_;
    return S_OK;
}

HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                  const void* vertexData, UINT stride) {
    GLenum mode = glPrimitive(type);
    UINT count = verticesForPrimitives(type, primitiveCount);
    if (mode == GL_INVALID_ENUM || vertexData == nullptr || stride == 0 || !ready()) {
        return E_FAIL;
    }
    // Screen quad fusion is tried first, then triangle merging; either takes the draw and returns
    // success.
    if (count == 0 || holdScreenQuad(type, vertexData, count, stride) ||
        holdTriangles(type, vertexData, count, stride)) {
        return S_OK;
    }
    sendHeld();
    // Fetched first: it binds the vertex ring as the array buffer that streamVertices writes into.
    GLuint vertexArray = streamVertexArray(fvf_, stride);
    if (vertexArray == 0) {
        return E_FAIL;
    }
    GLint first = streamVertices(vertexData, std::size_t(count) * stride, stride);
    if (!prepareDraw(program_, fvf_)) {
        return E_FAIL;
    }
    context_->bindings().vertexArray(vertexArray);
    glDrawArrays(mode, first, GLsizei(count));
    ++glDraws_;
    return S_OK;
}

HRESULT GlDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                         UINT vertexCount, UINT primitiveCount,
                                         const void* indexData, bool index32,
                                         const void* vertexData, UINT stride) {
    GLenum mode = glPrimitive(type);
    UINT count = verticesForPrimitives(type, primitiveCount);
    if (mode == GL_INVALID_ENUM || vertexData == nullptr || indexData == nullptr || stride == 0 ||
        !ready()) {
        return E_FAIL;
    }
    // Indexed draws from memory are never merged or fused.
    if (count == 0 || vertexCount == 0) {
        return S_OK;
    }
    sendHeld();
    GLuint vertexArray = streamVertexArray(fvf_, stride);
    if (vertexArray == 0) {
        return E_FAIL;
    }
    // Only the vertices the indexes may use are copied; the base vertex puts index
    // minVertexIndex on the first of them.
    auto vertices =
        static_cast<const std::uint8_t*>(vertexData) + std::size_t(minVertexIndex) * stride;
    GLint first = streamVertices(vertices, std::size_t(vertexCount) * stride, stride);
    std::size_t indexSize = index32 ? 4 : 2;
    GLintptr indexOffset = streamIndexes(indexData, std::size_t(count) * indexSize);
    if (!prepareDraw(program_, fvf_)) {
        return E_FAIL;
    }
    context_->bindings().vertexArray(vertexArray);
    glDrawElementsBaseVertex(mode, GLsizei(count), index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(indexOffset),
                             first - GLint(minVertexIndex));
    ++glDraws_;
    return S_OK;
}

// --- merging draws ---------------------------------------------------------------------------

void GlDevice::setDrawMerging(bool on) {
    // Whatever is held was gathered under the old setting and goes out first.
    sendHeld();
    mergeDraws_ = on;
}

// Adding with ONE/ONE, or keeping the larger or smaller value, gives the same sum or extreme in
// any order: every term is 0..1 (the shaders clamp what they emit), so an 8-bit target clamps
// the same total whether it clamps on the way or at the end. Depth tests without depth writes
// see the same depth buffer whatever the order.
bool GlDevice::orderFree() {
    // The answer is cached until a render state or the depth surface changes. Blending must be on:
    // ADD with ONE/ONE, MIN or MAX qualify, while ADD with SRCALPHA/INVSRCALPHA does not.
    if (!orderFreeKnown_) {
        const RenderStates& s = renderStates_;
        DWORD op = s[D3DRS_BLENDOP];
        bool blendFree = op == D3DBLENDOP_MAX || op == D3DBLENDOP_MIN ||
                         (op == D3DBLENDOP_ADD && s[D3DRS_SRCBLEND] == D3DBLEND_ONE &&
                          s[D3DRS_DESTBLEND] == D3DBLEND_ONE);
        bool depthWrites =
            s[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_ != nullptr && s[D3DRS_ZWRITEENABLE];
        orderFree_ = s[D3DRS_ALPHABLENDENABLE] != 0 && blendFree && !depthWrites;
        orderFreeKnown_ = true;
    }
    return orderFree_;
}

// Takes a draw from a program with an instanced form into the instance batch. Geometry covers the
// stream, offset, first vertex and count, so only draws of identical vertices join one batch.
bool GlDevice::holdInstance(GLenum mode, UINT first, UINT count) {
    if (!mergeDraws_ || program_ == nullptr || !orderFree() || program_->instanced() == nullptr) {
        return false;
    }
    BatchGeometry geometry;
    geometry.program = program_;
    geometry.fvf = fvf_;
    geometry.stride = streamStride_;
    geometry.stream = stream_;
    geometry.streamOffset = streamOffset_;
    geometry.mode = mode;
    geometry.first = first;
    geometry.count = count;
    if (!batch_.holds(BatchKind::Instances, geometry)) {
        // A draw of other geometry sends the held draws before starting its own batch.
        sendHeld();
        if (stream_->vertexArray(fvf_, streamStride_, streamOffset_) == 0) {
            return false;
        }
        batch_.start(BatchKind::Instances, geometry);
        context_->holdDraws(this);
    }
    const UniformRecord& uniforms = program_->uniforms();
    // Each instance copies every uniform texel of the program, four floats per texel, so later
    // uniform changes do not alter it.
    batch_.addInstance(textures_, uniforms.data(), std::size_t(uniforms.texels()) * 4);
    return true;
}

// Takes triangle lists and strips of one program, format and stride into a triangle batch; their
// vertices are copied into it.
bool GlDevice::holdTriangles(D3DPRIMITIVETYPE type, const void* vertices, UINT count, UINT stride) {
    if (!mergeDraws_ || program_ == nullptr || !orderFree() ||
        (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP)) {
        return false;
    }
    BatchGeometry geometry;
    geometry.program = program_;
    geometry.fvf = fvf_;
    geometry.stride = stride;
    if (!batch_.holds(BatchKind::Triangles, geometry)) {
        sendHeld();
        if (streamVertexArray(fvf_, stride) == 0) {
            return false;
        }
        batch_.start(BatchKind::Triangles, geometry);
        context_->holdDraws(this);
    }
    batch_.addTriangles(textures_, type, vertices, count);
    return true;
}

// Called by the context when the held draws must go out. Fused quads go before a batch, and both
// are cleared even when the display is gone, so nothing stays held.
void GlDevice::sendHeldDraws() {
    if (!fusion_.empty() && ready()) {
        sendFusedQuads();
    }
    fusion_.clear();
    if (!batch_.empty() && ready()) {
        if (batch_.kind() == BatchKind::Instances) {
            sendInstances();
        } else {
            sendTriangles();
        }
        // The next draw binds the device's own textures again.
        texturesDirty_ = ~0u;
    }
    batch_.clear();
}

// Binds every stage, with samplers from the current sampler states, which cannot have changed
// since the draws were held, as sampler changes send them first.
void GlDevice::bindGroupTextures(const StageTextures& textures) {
    GlBindings& bindings = context_->bindings();
    for (int stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
        bindings.texture(stage, textures[stage] != nullptr ? textures[stage]->name() : 0);
        bindings.sampler(stage, samplerFor(samplerStates_[stage]));
    }
}

// Every state but the textures is the device's own: anything else that changed since the
// draws were held had them sent first.
void GlDevice::sendInstances() {
    const BatchGeometry& geometry = batch_.geometry();
    GlShaderProgram* instanced = geometry.program->instanced();
    GLuint vertexArray =
        geometry.stream->vertexArray(geometry.fvf, geometry.stride, geometry.streamOffset);
    if (!prepareDraw(instanced, geometry.fvf)) {
        return;
    }
    GlBindings& bindings = context_->bindings();
    // The instanced program reads its records from the unit above the stages.
    geometry.program->syncInstancedSamplers(GlBindings::INSTANCE_UNIT);
    bindings.bufferTexture(instanceTexture_);
    bindings.vertexArray(vertexArray);
    const std::size_t texels = std::size_t(geometry.program->uniforms().texels());
    // Example: 65536 texels allowed and 5 texels a record give 13107 instances a draw, so a group
    // of 30000 goes out as 13107, 13107 and 3786. A record larger than the limit still gets one
    // instance a draw.
    const std::size_t perDraw = std::max<std::size_t>(1, std::size_t(maxInstanceTexels_) / texels);
    // Bound without the record, which does not track the buffer target.
    glBindBuffer(GL_TEXTURE_BUFFER, instanceBuffer_);
    for (std::size_t g = 0; g < batch_.groupCount(); ++g) {
        const BatchGroup& group = batch_.group(g);
        bindGroupTextures(group.textures);
        for (std::size_t start = 0; start < group.instances; start += perDraw) {
            std::size_t instances = std::min(perDraw, group.instances - start);
            // A fresh store each time: GL keeps the old one for the draws still reading it.
            glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(instances * texels * 16),
                         &group.records[start * texels * 4], GL_STREAM_DRAW);
            glDrawArraysInstanced(geometry.mode, GLint(geometry.first), GLsizei(geometry.count),
                                  GLsizei(instances));
            ++glDraws_;
        }
    }
}

// Each group's vertices and 32-bit indexes are streamed on their own; the base vertex makes the
// group's indexes count from its first vertex.
void GlDevice::sendTriangles() {
    const BatchGeometry& geometry = batch_.geometry();
    GLuint vertexArray = streamVertexArray(geometry.fvf, geometry.stride);
    if (!prepareDraw(geometry.program, geometry.fvf)) {
        return;
    }
    for (std::size_t g = 0; g < batch_.groupCount(); ++g) {
        const BatchGroup& group = batch_.group(g);
        bindGroupTextures(group.textures);
        GLint first = streamVertices(group.vertices.data(), group.vertices.size(), geometry.stride);
        GLintptr indexOffset =
            streamIndexes(group.indexes.data(), group.indexes.size() * sizeof(std::uint32_t));
        context_->bindings().vertexArray(vertexArray);
        glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(group.indexes.size()), GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(indexOffset), first);
        ++glDraws_;
    }
}

// Lets other code issue GL calls through the bindings; afterwards target, render states and
// textures are all marked stale, since the work may have changed any of them.
void GlDevice::runBeside(const std::function<void(GlBindings&)>& work) {
    if (!ready()) {
        return;
    }
    sendHeld();
    work(context_->bindings());
    targetDirty_ = renderStatesDirty_ = true;
    texturesDirty_ = ~0u;
}

// --- fusing screen quads ----------------------------------------------------------------------

void GlDevice::setQuadFusion(bool on) {
    // Quads already held were gathered under the old setting and go out first.
    sendHeld();
    fuseQuads_ = on;
}

bool GlDevice::holdScreenQuad(D3DPRIMITIVETYPE type, const void* vertices, UINT count,
                              UINT stride) {
    FusedBlend blend = FusedBlend::Add;
    ScreenQuad quad;
    // Only fixed-function quads of the fusion vertex format, a blend and stage 0 setup the fusion
    // can express, and a texture other than the render target's own are taken.
    if (!fuseQuads_ || program_ != nullptr || fvf_ != ScreenQuadFusion::FVF ||
        !ScreenQuadFusion::blendOf(renderStates_, &blend) ||
        !ScreenQuadFusion::stageFits(stageStates_[0], samplerStates_[0]) ||
        !ScreenQuadFusion::readQuad(type, count, stride, vertices, textures_[0], &quad) ||
        quad.texture->name() == renderTarget_->texture()) {
        return false;
    }
    float width = 0.0f, height = 0.0f;
    targetSize(&width, &height);
    // A quad that cannot join the held ones, or held quads whose render states differ from the
    // device's, has them sent first.
    if (!fusion_.joins(blend, quad, width, height) || !fusion_.heldWith(renderStates_)) {
        sendHeld();
    }
    // With nothing fused left, draws held elsewhere go out, so the device holds only quads.
    if (fusion_.empty()) {
        sendHeld();
        context_->holdDraws(this);
    }
    fusion_.add(blend, renderStates_, quad);
    return true;
}

// The quads are drawn with the render states they were held with; every other state but stage
// 0's texture and the vertex format is the device's own: anything else that changed since the
// quads were held had them sent first.
void GlDevice::sendFusedQuads() {
    // The held quads' render states are swapped in for the drawing and swapped back after, marking
    // render states stale both times.
    std::swap(renderStates_, fusion_.states());
    renderStatesDirty_ = true;
    orderFreeKnown_ = false;
    std::vector<FusedGroup> groups;
    // Fusing needs more than one quad and a program for every group; when any group has none,
    // every quad is drawn alone.
    bool fused = fusion_.size() > 1;
    if (fused) {
        groups = fusion_.groups();
        for (const FusedGroup& group : groups) {
            fused = fused && fusion_.program(group) != nullptr;
        }
    }
    if (fused) {
        for (const FusedGroup& group : groups) {
            drawFusedGroup(group);
        }
    } else {
        for (std::size_t i = 0; i < fusion_.size(); ++i) {
            drawLoneQuad(fusion_.quad(i));
        }
    }
    std::swap(renderStates_, fusion_.states());
    renderStatesDirty_ = true;
    orderFreeKnown_ = false;
    texturesDirty_ = ~0u;
}

// The group's cells as triangles, each vertex a pixel position (the rest of the vertex is
// not read).
void GlDevice::drawFusedGroup(const FusedGroup& group) {
    // Each cell holds x0, y0, x1, y1 and becomes two triangles: (x0,y0), (x1,y0), (x1,y1) and
    // (x0,y0), (x1,y1), (x0,y1). Example: cell {0, 0, 64, 32} gives six vertices spanning 64 by 32
    // pixels.
    constexpr UINT stride = ScreenQuadFusion::STRIDE;
    std::vector<std::uint8_t> vertices(group.cells.size() * 6 * stride);
    std::size_t at = 0;
    for (const std::array<float, 4>& cell : group.cells) {
        const float corners[6][2] = {{cell[0], cell[1]}, {cell[2], cell[1]}, {cell[2], cell[3]},
                                     {cell[0], cell[1]}, {cell[2], cell[3]}, {cell[0], cell[3]}};
        for (const auto& corner : corners) {
            // Position is x, y, z = 0.5, w = 1 at the start of each vertex; the vector starts
            // zeroed, so the rest of each vertex is zero.
            const float position[4] = {corner[0], corner[1], 0.5f, 1.0f};
            std::memcpy(&vertices[at], position, sizeof position);
            at += stride;
        }
    }
    GlShaderProgram* program = fusion_.program(group);
    GLuint vertexArray = streamVertexArray(ScreenQuadFusion::FVF, stride);
    GLint first = streamVertices(vertices.data(), vertices.size(), stride);
    if (vertexArray == 0 || !prepareDraw(program, ScreenQuadFusion::FVF)) {
        return;
    }
    float width = 0.0f, height = 0.0f;
    targetSize(&width, &height);
    fusion_.setUniforms(group, width, height);
    GlBindings& bindings = context_->bindings();
    const GLuint sampler = samplerFor(samplerStates_[0]);
    int unit = 0;
    // Quads in the group's bit mask take consecutive units in order: a mask of 0b1010 puts quad 1
    // on unit 0 and quad 3 on unit 1. All share stage 0's sampler.
    for (std::size_t i = 0; i < fusion_.size(); ++i) {
        if ((group.quads >> i) & 1u) {
            bindings.texture(unit, fusion_.quad(i).texture->name());
            bindings.sampler(unit, sampler);
            ++unit;
        }
    }
    bindings.vertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, first, GLsizei(group.cells.size() * 6));
    ++glDraws_;
    // The units were bound outside textures_, so every stage is rebound on the next draw.
    texturesDirty_ = ~0u;
}

// A quad drawn as it came, with the texture and vertex format it was drawn with.
void GlDevice::drawLoneQuad(const ScreenQuad& quad) {
    // Stage 0's texture and the vertex format are swapped for the quad's so that prepareDraw picks
    // the right fixed-function program, then restored; stage 0 is marked stale both times.
    GlTexture* texture = textures_[0];
    DWORD fvf = fvf_;
    textures_[0] = quad.texture;
    fvf_ = ScreenQuadFusion::FVF;
    texturesDirty_ |= 1u;
    GLuint vertexArray = streamVertexArray(fvf_, ScreenQuadFusion::STRIDE);
    GLint first =
        streamVertices(quad.vertices.data(), quad.vertices.size(), ScreenQuadFusion::STRIDE);
    if (vertexArray != 0 && prepareDraw(nullptr, fvf_)) {
        context_->bindings().vertexArray(vertexArray);
        glDrawArrays(GL_TRIANGLE_FAN, first, 4);
        ++glDraws_;
    }
    textures_[0] = texture;
    fvf_ = fvf;
    texturesDirty_ |= 1u;
}

// Returns false for devices that are not GL devices and leaves them unchanged.
bool setQuadFusion(IDirect3DDevice9* device, bool on) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    if (gl == nullptr) {
        return false;
    }
    gl->setQuadFusion(on);
    return true;
}

bool setDrawMerging(IDirect3DDevice9* device, bool on) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    if (gl == nullptr) {
        return false;
    }
    gl->setDrawMerging(on);
    return true;
}

std::uint64_t glDrawCallCount(IDirect3DDevice9* device) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    // Devices that are not GL devices count 0 draws.
    return gl != nullptr ? gl->glDrawCount() : 0;
}

// --- programmable pipeline -------------------------------------------------------------------

HRESULT GlDevice::SetShaderFloats(int location, const float* values, int count) {
    // A uniform known to the program's record with the same float count is kept on the CPU; any
    // other location is uploaded to GL at once, after the held draws are sent.
    if (program_ == nullptr || values == nullptr || !ready()) {
        return E_FAIL;
    }
    if (!isUniformSize(count)) {
        return E_FAIL;
    }
    UniformRecord& uniforms = program_->uniforms();
    int uniform = uniforms.find(location);
    if (uniform >= 0 && uniforms.floatsOf(uniform) == count) {
        // Kept on the CPU and sent before the next plain draw. Held instances carry copies of
        // the values they were drawn with; held triangles read the uniform itself.
        if (uniforms.differs(uniform, values)) {
            // Held triangles read the uniform when they are sent, so they go out first; held
            // instances carry their own copies and may stay.
            if (batch_.kind() == BatchKind::Triangles) {
                sendHeld();
            }
            uniforms.set(uniform, values);
        }
        return S_OK;
    }
    sendHeld();
    context_->bindings().program(program_->name());
    switch (count) {
        // Sizes of 1 to 4 floats go to vectors; every other accepted size is taken as a 4x4
        // matrix.
        case 1:
            glUniform1fv(location, 1, values);
            break;
        case 2:
            glUniform2fv(location, 1, values);
            break;
        case 3:
            glUniform3fv(location, 1, values);
            break;
        case 4:
            glUniform4fv(location, 1, values);
            break;
        default:
            // Rows go in as GL columns, so that GLSL's M * v is Direct3D's v x M.
            glUniformMatrix4fv(location, 1, GL_FALSE, values);
            break;
    }
    return S_OK;
}

HRESULT GlDevice::SetShaderSampler(int location, DWORD stage) {
    if (program_ == nullptr || stage >= MAX_TEXTURE_STAGES || !ready()) {
        return E_FAIL;
    }
    sendHeld();
    // Kept in the record and set in GL at once, so the program's sampler stays the same on both
    // sides.
    program_->uniforms().setSampler(location, GLint(stage));
    context_->bindings().program(program_->name());
    glUniform1i(location, GLint(stage));
    return S_OK;
}

// --- read-back -------------------------------------------------------------------------------

HRESULT GlDevice::ReadSurfacePixels(IDirect3DSurface9* surface, D3DCOLOR* pixels) {
    // pixels must hold Width x Height D3DCOLOR values; rows arrive top first and tightly packed,
    // since 4-byte pixels fill the pack alignment.
    auto* source = static_cast<GlSurface*>(surface);
    if (source == nullptr || source->isDepth() || pixels == nullptr || !ready()) {
        return E_FAIL;
    }
    sendHeld();
    GLuint framebuffer = source->framebuffer();
    if (framebuffer == 0) {
        return E_FAIL;
    }
    context_->bindings().framebuffer(framebuffer);
    const D3DSURFACE_DESC& desc = source->desc();
    // Row 0 is the top row; BGRA bytes are D3DCOLOR values on a little-endian machine.
    glReadPixels(0, 0, GLsizei(desc.Width), GLsizei(desc.Height), GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels);
    return S_OK;
}

}  // namespace kestravo
