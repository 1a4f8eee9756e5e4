/*
 * Implements the GL-backed Direct3D resources: surfaces, textures with one surface per mip level,
 * vertex buffers, swap chains and shader programs. Each resource keeps the shared context and
 * frees its GL objects only when that context can be made current. Surfaces build their
 * framebuffer on first use and attach a depth renderbuffer by serial number. Textures hold a CPU
 * copy only while a level is locked, whereas vertex buffers keep a CPU copy of all their bytes;
 * both send the context's held draws before new data reaches GL, so batched draws still read the
 * old contents. Shader programs compile behind a prelude, cache the values of the pixel-offset and
 * alpha-test uniforms, and can build an instanced variant on first request.
 */
#include "platform/d3d9/gl_resources.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/d3d9/gl_context.h"
#include "platform/d3d9/instanced_shader.h"
#include "platform/d3d9/shader_sources.h"

namespace kestravo {

namespace {

// Serials start at 1 so that 0 can stand for no depth attachment in framebufferWith.
std::uint64_t nextSurfaceSerial = 1;

}  // namespace

// ---------------------------------------------------------------------------------------------

GlResource::GlResource(std::shared_ptr<GlContext> context, IDirect3DDevice9* device)
    : context_(std::move(context)), device_(device) {}

// Destructors skip their GL deletes when this is false.
bool GlResource::bindContext() {
    return context_->usable() && context_->makeCurrent();
}

// The caller gets a new reference to the device and must release it.
HRESULT GlResource::deviceOf(IDirect3DDevice9** device) {
    if (device == nullptr) {
        return E_FAIL;
    }
    device_->AddRef();
    *device = device_;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------

GlSurface::GlSurface(std::shared_ptr<GlContext> context, IDirect3DDevice9* device,
                     const D3DSURFACE_DESC& desc, GLuint texture, GLint level,
                     IUnknownLike* container)
    : GlResource(std::move(context), device),
      desc_(desc),
      texture_(texture),
      level_(level),
      container_(container),
      serial_(nextSurfaceSerial++) {}

GlSurface::GlSurface(std::shared_ptr<GlContext> context, IDirect3DDevice9* device,
                     const D3DSURFACE_DESC& desc, GLuint renderbuffer)
    : GlResource(std::move(context), device),
      desc_(desc),
      renderbuffer_(renderbuffer),
      serial_(nextSurfaceSerial++) {}

// A texture level (container set) shares its texture's GL name, so only a standalone surface
// deletes the texture. The bindings are told to forget each name first, so they never treat a
// deleted name as still bound.
GlSurface::~GlSurface() {
    if (!bindContext()) {
        return;
    }
    if (framebuffer_ != 0) {
        context_->bindings().forgetFramebuffer(framebuffer_);
        glDeleteFramebuffers(1, &framebuffer_);
    }
    if (renderbuffer_ != 0) {
        glDeleteRenderbuffers(1, &renderbuffer_);
    }
    if (texture_ != 0 && container_ == nullptr) {
        context_->bindings().forgetTexture(texture_);
        glDeleteTextures(1, &texture_);
    }
}

// Levels of a texture share their texture's reference count, so a level lives as long as its
// texture and is deleted by the texture's destructor, not here.
ULONG GlSurface::AddRef() {
    return container_ != nullptr ? container_->AddRef() : ++references_;
}

ULONG GlSurface::Release() {
    if (container_ != nullptr) {
        return container_->Release();
    }
    ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT GlSurface::GetDevice(IDirect3DDevice9** device) {
    return deviceOf(device);
}

HRESULT GlSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (desc == nullptr) {
        return E_FAIL;
    }
    *desc = desc_;
    return S_OK;
}

// The framebuffer is made on first call with this texture level as colour attachment 0. An
// incomplete one is deleted and marked failed, so it is never retried. Depth surfaces have none,
// and 0 means the surface cannot be a target.
GLuint GlSurface::framebuffer() {
    if (isDepth() || framebufferFailed_) {
        return 0;
    }
    if (framebuffer_ == 0) {
        glGenFramebuffers(1, &framebuffer_);
        context_->bindings().framebuffer(framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_,
                               level_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            context_->bindings().framebuffer(0);
            glDeleteFramebuffers(1, &framebuffer_);
            framebuffer_ = 0;
            framebufferFailed_ = true;
        }
    }
    return framebuffer_;
}

// Leaves the framebuffer bound and calls GL only when the wanted depth differs. Example: after
// depth serial 7 is attached, a second call with that surface makes no GL call; a call with null
// wants 0 and detaches. Serials are compared rather than pointers, so a new surface at a reused
// address still gets attached.
GLuint GlSurface::framebufferWith(GlSurface* depth) {
    GLuint fbo = framebuffer();
    if (fbo == 0) {
        return 0;
    }
    std::uint64_t wanted = depth != nullptr ? depth->serial() : 0;
    context_->bindings().framebuffer(fbo);
    if (attachedDepth_ != wanted) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  depth != nullptr ? depth->renderbuffer() : 0);
        attachedDepth_ = wanted;
    }
    return fbo;
}

// ---------------------------------------------------------------------------------------------

GlTexture::GlTexture(std::shared_ptr<GlContext> context, IDirect3DDevice9* device, GLuint texture,
                     const std::vector<D3DSURFACE_DESC>& levels)
    : GlResource(context, device), texture_(texture), locked_(levels.size()) {
    // Each level refers back to this texture as its container, using the same GL name with its own
    // level index.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels_.push_back(new GlSurface(context, device, levels[i], texture, GLint(i), this));
    }
}

// Levels are deleted directly, because their Release would forward to this texture.
GlTexture::~GlTexture() {
    for (GlSurface* level : levels_) {
        delete level;
    }
    if (bindContext()) {
        context_->bindings().forgetTexture(texture_);
        glDeleteTextures(1, &texture_);
    }
}

HRESULT GlTexture::GetDevice(IDirect3DDevice9** device) {
    return deviceOf(device);
}

HRESULT GlTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels_.size() || desc == nullptr) {
        return E_FAIL;
    }
    *desc = levels_[level]->desc();
    return S_OK;
}

HRESULT GlTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (surface == nullptr) {
        return E_FAIL;
    }
    *surface = nullptr;
    if (level >= levels_.size()) {
        return E_FAIL;
    }
    levels_[level]->AddRef();
    *surface = levels_[level];
    return S_OK;
}

// Only whole-level locks of levels that are not render targets are accepted, one at a time per
// level, and the flags are ignored. The buffer holds 32-bit pixels. Example: a 64x32 level gets
// 2048 zeroed pixels and a pitch of 256 bytes.
HRESULT GlTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (level >= levels_.size() || locked == nullptr || rect != nullptr ||
        (levels_[level]->desc().Usage & D3DUSAGE_RENDERTARGET) || !locked_[level].empty()) {
        return E_FAIL;
    }
    const D3DSURFACE_DESC& desc = levels_[level]->desc();
    locked_[level].assign(std::size_t(desc.Width) * desc.Height, 0);
    locked->Pitch = int(desc.Width * 4);
    locked->pBits = locked_[level].data();
    return S_OK;
}

HRESULT GlTexture::UnlockRect(UINT level) {
    if (level >= levels_.size() || locked_[level].empty()) {
        return E_FAIL;
    }
    // The whole level is uploaded as BGRA bytes, whatever part the caller wrote.
    HRESULT result = E_FAIL;
    if (bindContext()) {
        // Held draws may sample the old pixels.
        context_->sendHeldDraws();
        const D3DSURFACE_DESC& desc = levels_[level]->desc();
        context_->bindings().textureForUpload(texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(desc.Width),
                        GLsizei(desc.Height), GL_BGRA, GL_UNSIGNED_BYTE, locked_[level].data());
        result = S_OK;
    }
    // An empty copy is what marks the level unlocked, and the lock ends here even when the upload
    // could not run. shrink_to_fit gives the memory back.
    locked_[level].clear();
    locked_[level].shrink_to_fit();
    return result;
}

// ---------------------------------------------------------------------------------------------

bool describeVertexFormat(DWORD fvf, UINT stride, UINT offset) {
    // Attribute offsets into the bound buffer are passed as pointers, as GL takes them.
    auto at = [&](UINT bytes) { return reinterpret_cast<const void*>(std::uintptr_t(bytes)); };
    UINT place = offset;
    // The order position, normal, diffuse, texture coordinates sets each attribute's offset. A
    // format with neither XYZRHW nor XYZ is refused.
    if (fvf & D3DFVF_XYZRHW) {
        glVertexAttribPointer(ATTRIBUTE_POSITION, 4, GL_FLOAT, GL_FALSE, GLsizei(stride),
                              at(place));
        place += 16;
    } else if (fvf & D3DFVF_XYZ) {
        glVertexAttribPointer(ATTRIBUTE_POSITION, 3, GL_FLOAT, GL_FALSE, GLsizei(stride),
                              at(place));
        place += 12;
    } else {
        return false;
    }
    glEnableVertexAttribArray(ATTRIBUTE_POSITION);
    if (fvf & D3DFVF_NORMAL) {
        glVertexAttribPointer(ATTRIBUTE_NORMAL, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), at(place));
        glEnableVertexAttribArray(ATTRIBUTE_NORMAL);
        place += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        // D3DCOLOR's bytes in memory are blue, green, red, alpha.
        glVertexAttribPointer(ATTRIBUTE_COLOR, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride),
                              at(place));
        glEnableVertexAttribArray(ATTRIBUTE_COLOR);
        place += 4;
    }
    // At most two sets of two floats each are read, and TEX2 is checked before TEX1.
    int sets = (fvf & D3DFVF_TEX2) ? 2 : (fvf & D3DFVF_TEX1) ? 1 : 0;
    for (int set = 0; set < sets; ++set) {
        GLuint attribute = set == 0 ? ATTRIBUTE_TEXCOORD0 : ATTRIBUTE_TEXCOORD1;
        glVertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, GLsizei(stride), at(place));
        glEnableVertexAttribArray(attribute);
        place += 8;
    }
    // Fails when the attributes overrun the stride. Example: XYZ|DIFFUSE|TEX1 takes 12+4+8 = 24
    // bytes, so a stride of 20 is refused. The attributes have already been set on the bound
    // vertex array by then.
    return place - offset <= stride;
}

// The CPU copy spans the whole buffer and starts zeroed; locks hand out pointers into it.
GlVertexBuffer::GlVertexBuffer(std::shared_ptr<GlContext> context, IDirect3DDevice9* device,
                               GLuint buffer, UINT length)
    : GlResource(std::move(context), device), buffer_(buffer), bytes_(length, 0) {}

GlVertexBuffer::~GlVertexBuffer() {
    if (!bindContext()) {
        return;
    }
    for (const Layout& layout : layouts_) {
        context_->bindings().forgetVertexArray(layout.vertexArray);
        glDeleteVertexArrays(1, &layout.vertexArray);
    }
    context_->bindings().forgetArrayBuffer(buffer_);
    glDeleteBuffers(1, &buffer_);
}

HRESULT GlVertexBuffer::GetDevice(IDirect3DDevice9** device) {
    return deviceOf(device);
}

// A size of 0 locks from offset to the end. Example with 100 bytes: offset 40, size 0 locks
// 40..100; offset 90, size 20 gives end 110 and fails, and the end < offset test catches
// wrap-around. Only one lock may be open, and the flags are ignored.
HRESULT GlVertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD) {
    if (data == nullptr || locked_ || offset > bytes_.size()) {
        return E_FAIL;
    }
    UINT end = size == 0 ? UINT(bytes_.size()) : offset + size;
    if (end > bytes_.size() || end < offset) {
        return E_FAIL;
    }
    // Held draws may read the old vertices.
    context_->sendHeldDraws();
    locked_ = true;
    lockedBegin_ = offset;
    lockedEnd_ = end;
    *data = bytes_.data() + offset;
    return S_OK;
}

// Only the locked range is uploaded. The lock ends even when the context cannot be bound; the
// written bytes then stay only in the CPU copy.
HRESULT GlVertexBuffer::Unlock() {
    if (!locked_) {
        return E_FAIL;
    }
    locked_ = false;
    if (!bindContext()) {
        return E_FAIL;
    }
    context_->sendHeldDraws();
    context_->bindings().arrayBuffer(buffer_);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(lockedBegin_), GLsizeiptr(lockedEnd_ - lockedBegin_),
                    bytes_.data() + lockedBegin_);
    return S_OK;
}

// Vertex arrays are cached per format, stride and offset. A layout that describeVertexFormat
// refuses is not cached and returns 0. A new vertex array is left bound.
GLuint GlVertexBuffer::vertexArray(DWORD fvf, UINT stride, UINT offset) {
    for (const Layout& layout : layouts_) {
        if (layout.fvf == fvf && layout.stride == stride && layout.offset == offset) {
            return layout.vertexArray;
        }
    }
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    context_->bindings().vertexArray(vertexArray);
    context_->bindings().arrayBuffer(buffer_);
    if (!describeVertexFormat(fvf, stride, offset)) {
        context_->bindings().vertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
        return 0;
    }
    layouts_.push_back({fvf, stride, offset, vertexArray});
    return vertexArray;
}

// ---------------------------------------------------------------------------------------------

GlSwapChain::GlSwapChain(std::shared_ptr<GlContext> context, IDirect3DDevice9* device,
                         GlSurface* backBuffer, HWND window, void* windowSurface,
                         HeadPlacement placement)
    : GlResource(std::move(context), device),
      backBuffer_(backBuffer),
      windowSurface_(windowSurface),
      placer_(window, placement) {}

// Drops this chain's reference to the back buffer and destroys the window's EGL surface.
GlSwapChain::~GlSwapChain() {
    backBuffer_->Release();
    if (windowSurface_ != nullptr) {
        context_->destroySurface(static_cast<EGLSurface>(windowSurface_));
    }
}

HRESULT GlSwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (surface == nullptr) {
        return E_FAIL;
    }
    *surface = nullptr;
    if (index != 0) {
        return E_FAIL;
    }
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return S_OK;
}

// Returns false only on failure; showing nothing, on a headless window or a head that is not
// placed, counts as success. The window surface must be made current before the blit, which draws
// into its default framebuffer.
bool GlSwapChain::present() {
    if (!context_->usable()) {
        return false;
    }
    if (windowSurface_ == nullptr) {
        return true;  // a headless window: the picture stays in the back buffer
    }
    auto surface = static_cast<EGLSurface>(windowSurface_);
    if (!context_->makeCurrentWith(surface)) {
        return false;
    }
    if (!placer_.place()) {
        return true;  // nothing to show on this head now
    }
    GLuint source = backBuffer_->framebuffer();
    EGLint width = 0, height = 0;
    EGLDisplay display = eglGetCurrentDisplay();
    eglQuerySurface(display, surface, EGL_WIDTH, &width);
    eglQuerySurface(display, surface, EGL_HEIGHT, &height);
    if (source == 0 || width <= 0 || height <= 0) {
        return false;
    }
    const D3DSURFACE_DESC& desc = backBuffer_->desc();
    RECT picture{};
    // The picture rectangle is in window coordinates with y growing downward; false means it has
    // no area to show.
    if (!placer_.pictureRect(desc.Width, desc.Height, width, height, &picture)) {
        return true;
    }
    // When the picture matches the back buffer's size the copy uses nearest filtering; scaling
    // uses linear. Example: a 600-row window with picture top 0 and bottom 600 gets destination
    // rows 600 down to 0, i.e. flipped.
    GLint pictureWidth = picture.right - picture.left, pictureHeight = picture.bottom - picture.top;
    bool sameSize = GLint(desc.Width) == pictureWidth && GLint(desc.Height) == pictureHeight;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (pictureWidth != width || pictureHeight != height) {
        // Whatever of the window the picture leaves is black.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The back buffer's top row is GL's row 0; the window's is its last, so the copy turns it
    // over on its way.
    glBlitFramebuffer(0, 0, GLint(desc.Width), GLint(desc.Height), picture.left,
                      height - picture.top, picture.right, height - picture.bottom,
                      GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    // The framebuffers were bound directly, not through the bindings, so the bindings must forget
    // what they think is bound.
    context_->bindings().forgetFramebuffer();
    return context_->swapBuffers(surface);
}

// ---------------------------------------------------------------------------------------------

GlShaderProgram::GlShaderProgram(std::shared_ptr<GlContext> context, IDirect3DDevice9* device,
                                 GLuint program)
    : GlResource(std::move(context), device), program_(program) {
    // A program lacking these uniforms gets location -1, and GL ignores uniform calls at -1.
    pixelOffsetLocation_ = glGetUniformLocation(program, "kvPixelOffset");
    alphaFuncLocation_ = glGetUniformLocation(program, "kvAlphaFunc");
    alphaRefLocation_ = glGetUniformLocation(program, "kvAlphaRef");
}

// Programs built from sources keep them to make an instanced variant later. They are instanceable
// only when their uniforms need at least one texel of per-instance data.
GlShaderProgram::GlShaderProgram(std::shared_ptr<GlContext> context, IDirect3DDevice9* device,
                                 GLuint program, const char* vertexSource,
                                 const char* fragmentSource)
    : GlShaderProgram(std::move(context), device, program) {
    vertexSource_ = vertexSource;
    fragmentSource_ = fragmentSource;
    std::vector<ShaderUniform> declared;
    if (findShaderUniforms(vertexSource_, fragmentSource_, &declared)) {
        uniforms_.describe(program, declared);
        instanceable_ = uniforms_.texels() > 0;
    }
}

GlShaderProgram::~GlShaderProgram() {
    safeRelease(instanced_);
    if (bindContext()) {
        context_->bindings().forgetProgram(program_);
        glDeleteProgram(program_);
    }
}

// Returns -1 on a null name or when the context cannot be bound.
int GlShaderProgram::GetUniformLocation(const char* name) {
    if (name == nullptr || !bindContext()) {
        return -1;
    }
    return glGetUniformLocation(program_, name);
}

// Each value is sent only when it differs from the cached one. glUniform applies to the program in
// use, so this program must be current.
void GlShaderProgram::syncPrelude(float pixelOffsetX, float pixelOffsetY, int alphaFunc,
                                  float alphaRef) {
    if (pixelOffsetX != pixelOffset_[0] || pixelOffsetY != pixelOffset_[1]) {
        pixelOffset_[0] = pixelOffsetX;
        pixelOffset_[1] = pixelOffsetY;
        glUniform2f(pixelOffsetLocation_, pixelOffsetX, pixelOffsetY);
    }
    if (alphaFunc != alphaFunc_) {
        alphaFunc_ = alphaFunc;
        glUniform1i(alphaFuncLocation_, alphaFunc);
    }
    if (alphaRef != alphaRef_) {
        alphaRef_ = alphaRef;
        glUniform1f(alphaRefLocation_, alphaRef);
    }
}

// The variant is built at most once; instancedTried_ is set first, so a failed build leaves
// instanced_ null for good. Sampler locations and stages (-1 meaning not yet set) are pushed in
// the same order as uniforms_.samplers(), which syncInstancedSamplers relies on.
GlShaderProgram* GlShaderProgram::instanced() {
    if (instancedTried_ || !instanceable_) {
        return instanced_;
    }
    instancedTried_ = true;
    std::string vertex, fragment;
    makeInstancedSources(vertexSource_, fragmentSource_, uniforms_.fields(), uniforms_.texels(),
                         &vertex, &fragment);
    GLuint name = build(vertex.c_str(), fragment.c_str(), nullptr);
    if (name == 0) {
        return nullptr;
    }
    instanced_ = new GlShaderProgram(context_, device_, name);
    for (const UniformRecord::Sampler& sampler : uniforms_.samplers()) {
        instancedSamplerLocations_.push_back(glGetUniformLocation(name, sampler.name.c_str()));
        instancedSamplerStages_.push_back(-1);
    }
    instanceDataLocation_ = glGetUniformLocation(name, INSTANCE_DATA_UNIFORM);
    return instanced_;
}

// Only samplers with a stage, and only on a change, are set on the instanced program, which must
// be current. The instance-data sampler is set to the unit given.
void GlShaderProgram::syncInstancedSamplers(GLint instanceUnit) {
    const auto& samplers = uniforms_.samplers();
    for (std::size_t i = 0; i < samplers.size(); ++i) {
        if (samplers[i].stage >= 0 && samplers[i].stage != instancedSamplerStages_[i]) {
            glUniform1i(instancedSamplerLocations_[i], samplers[i].stage);
            instancedSamplerStages_[i] = samplers[i].stage;
        }
    }
    if (instanceUnit != instanceUnit_) {
        glUniform1i(instanceDataLocation_, instanceUnit);
        instanceUnit_ = instanceUnit;
    }
}

namespace {

// The prelude goes in front of the source as a separate string. A log length of 0 still gets a
// one-byte buffer. Failed logs are appended to errors with the stage named.
GLuint compile(GLenum stage, const char* prelude, const char* source, std::string* errors) {
    GLuint shader = glCreateShader(stage);
    const char* parts[] = {prelude, source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (errors != nullptr) {
            GLint length = 0;
            glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
            std::string log(std::size_t(std::max(length, 1)), '\0');
            glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
            *errors += stage == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ";
            *errors += log.c_str();
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// Both stages are compiled even if the first fails, so errors can hold both logs; deleting shader
// name 0 is ignored by GL. After linking, the shaders are deleted while still attached, so GL
// frees them with the program.
GLuint GlShaderProgram::build(const char* vertexSource, const char* fragmentSource,
                              std::string* errors) {
    GLuint vertex = compile(GL_VERTEX_SHADER, VERTEX_PRELUDE, vertexSource, errors);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, FRAGMENT_PRELUDE, fragmentSource, errors);
    if (vertex == 0 || fragment == 0) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (errors != nullptr) {
            GLint length = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            std::string log(std::size_t(std::max(length, 1)), '\0');
            glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
            *errors += "link: ";
            *errors += log.c_str();
        }
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace kestravo
