/*
 * Fakes a Direct3D 9 device and Direct3D object that log each API call they take as a RecordedCall
 * of a name and numeric arguments. Most device calls go through record() and then shouldFail(), so
 * a call can be made to fail by name, a set number of times or always; state calls are then handed
 * on to the base device. Surfaces, textures, vertex buffers, swap chains and shader programs are
 * in-memory objects whose pixels and bytes can be inspected. Each of them derives from FakeObject,
 * which gives it a global id used in the logs in place of its address and counts it while alive.
 * RecordingDirect3D::CreateDevice checks the parameter blocks and builds a RecordingDevice with
 * one swap chain per head.
 */
#include "platform/d3d9/recording_device.h"

#include <algorithm>
#include <cstdio>

#include "platform/d3d9/device_defaults.h"
#include "platform/d3d9/display_internal.h"
#include "platform/d3d9/state_names.h"

namespace kestravo {

namespace {

// Raised by each FakeObject constructor and lowered by its destructor; liveObjects() reports it,
// so it returns to its earlier value only once every object made since has been deleted.
int liveObjectCount = 0;
// Read and written only through useRecordingDevices and recordingDevicesInUse at the end of this
// file.
bool recordingDevicesOn = false;
// Ids start at 1 so that objectId can use 0 for null or for an object that is not a FakeObject;
// the counter is shared by all devices and never reset.
UINT nextObjectId = 1;

// What every stand-in object shares: an id for the call records and a reference count that
// deletes the object at zero.
class FakeObject {
  public:
    // Each construction takes the next id, so ids follow creation order across the whole process.
    FakeObject() : id_(nextObjectId++) { ++liveObjectCount; }
    virtual ~FakeObject() { --liveObjectCount; }
    UINT id() const { return id_; }

  protected:
    ULONG addReference() { return ++references_; }
    // At zero the object deletes itself, so it must not be touched after a Release that returned
    // 0.
    ULONG dropReference() {
        ULONG left = --references_;
        if (left == 0) {
            // The destructor is virtual, so a Texture's levels and a SwapChain's back buffer are
            // freed here too.
            delete this;
        }
        return left;
    }

  private:
    UINT id_;
    // The creator holds the first reference, so an object handed out by a Create call needs
    // exactly one Release.
    ULONG references_ = 1;
};

// Only these three transforms get a symbol in the log; any other transform state prints as its
// number.
const char* transformName(DWORD state) {
    switch (state) {
        case D3DTS_VIEW:
            return "D3DTS_VIEW";
        case D3DTS_PROJECTION:
            return "D3DTS_PROJECTION";
        case D3DTS_WORLD:
            return "D3DTS_WORLD";
        default:
            return nullptr;
    }
}

// The table is indexed by the type value, with slot 0 unused; values outside 1 to 6 print as
// numbers.
const char* primitiveName(DWORD type) {
    static const char* const names[] = {
        nullptr,
        "D3DPT_POINTLIST",
        "D3DPT_LINELIST",
        "D3DPT_LINESTRIP",
        "D3DPT_TRIANGLELIST",
        "D3DPT_TRIANGLESTRIP",
        "D3DPT_TRIANGLEFAN",
    };
    return type >= 1 && type <= 6 ? names[type] : nullptr;
}

// Example: 255.0 prints as "255", while 0.1f widened to double prints as "0.100000001".
std::string numberText(double value) {
    char text[32];
    // Whole numbers (DWORDs, colours) print in full; floats with enough digits to round-trip.
    if (value == double(static_cast<long long>(value))) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(text, sizeof text, "%.9g", value);
    }
    return text;
}

// Which argument of a call names a state or primitive type, and how it is spelled.
const char* argumentName(const std::string& call, std::size_t index, double value) {
    // The value is truncated to a DWORD before the name lookups, since all named arguments are
    // enum values.
    DWORD v = static_cast<DWORD>(value);
    if (index == 0 && (call == "SetRenderState" || call == "GetRenderState")) {
        return renderStateName(v);
    }
    if (index == 1 && (call == "SetSamplerState" || call == "GetSamplerState")) {
        return samplerStateName(v);
    }
    if (index == 1 && (call == "SetTextureStageState" || call == "GetTextureStageState")) {
        return stageStateName(v);
    }
    if (index == 0 && (call == "SetTransform" || call == "GetTransform")) {
        return transformName(v);
    }
    // A prefix test: DrawPrimitive, DrawPrimitiveUP and DrawIndexedPrimitiveUP all log the
    // primitive type first.
    if (index == 0 && call.rfind("Draw", 0) == 0) {
        return primitiveName(v);
    }
    return nullptr;
}

// Gives one value when matrix is null and 17 otherwise: the state, then the sixteen entries row by
// row.
std::vector<double> matrixArgs(DWORD state, const D3DXMATRIX* matrix) {
    std::vector<double> args{double(state)};
    if (matrix != nullptr) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                args.push_back(matrix->m[r][c]);
            }
        }
    }
    return args;
}

// Every format except D16 and UNKNOWN counts as colour here, and only such surfaces get a pixel
// array, so fills, copies, locks and reads do nothing or fail on the others.
bool isColourFormat(D3DFORMAT format) {
    return format != D3DFMT_D16 && format != D3DFMT_UNKNOWN;
}

}  // namespace

// Example: a failed Clear of the whole target in opaque black logs as "Clear(0,1,4278190080,1,0)
// -> E_FAIL". Any failing HRESULT is shown as E_FAIL.
std::string RecordedCall::text() const {
    std::string out = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            out += ",";
        }
        const char* symbol = argumentName(name, i, args[i]);
        out += symbol != nullptr ? std::string(symbol) : numberText(args[i]);
    }
    out += ")";
    if (FAILED(result)) {
        out += " -> E_FAIL";
    }
    return out;
}

// Example: 2 triangles need 6 vertices as a list but 4 as a strip or fan; a line strip of 3 lines
// needs 4. Unknown types and a count of 0 give 0.
UINT verticesForPrimitives(D3DPRIMITIVETYPE type, UINT primitiveCount) {
    if (primitiveCount == 0) {
        return 0;
    }
    switch (type) {
        case D3DPT_POINTLIST:
            return primitiveCount;
        case D3DPT_LINELIST:
            return primitiveCount * 2;
        case D3DPT_LINESTRIP:
            return primitiveCount + 1;
        case D3DPT_TRIANGLELIST:
            return primitiveCount * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitiveCount + 2;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Stand-in objects.

// A surface with its pixels in memory. A level of a texture shares the texture's reference
// count, as Direct3D's surfaces share their container's.
class RecordingDevice::Surface : public IDirect3DSurface9, public FakeObject {
  public:
    // A non-null container takes over reference counting; Texture passes itself for each level. A
    // colour surface gets one D3DCOLOR per pixel, all zero, whatever its format.
    Surface(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, IUnknownLike* container)
        : device_(device), desc_(desc), container_(container) {
        if (isColourFormat(desc.Format)) {
            pixels.assign(std::size_t(desc.Width) * desc.Height, 0);
        }
    }
    // Because a level forwards AddRef and Release, its own count stays at 1 and it is freed only
    // by the Texture destructor.
    ULONG AddRef() override { return container_ ? container_->AddRef() : addReference(); }
    ULONG Release() override { return container_ ? container_->Release() : dropReference(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        // The caller gets its own reference to the device and must release it.
        device_->AddRef();
        *device = device_;
        return S_OK;
    }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        *desc = desc_;
        return S_OK;
    }
    const D3DSURFACE_DESC& desc() const { return desc_; }
    // The rectangle is clamped to the surface first. Example: {-5,2,10,4} on an 8x8 surface writes
    // x 0 to 7 on rows 2 and 3, 16 pixels. A rectangle empty after clamping writes nothing.
    void fill(const RECT* rect, D3DCOLOR colour) {
        if (pixels.empty()) {
            return;
        }
        RECT r = rect ? *rect : RECT{0, 0, LONGish(desc_.Width), LONGish(desc_.Height)};
        r.left = std::max<std::int32_t>(r.left, 0);
        r.top = std::max<std::int32_t>(r.top, 0);
        r.right = std::min<std::int32_t>(r.right, LONGish(desc_.Width));
        r.bottom = std::min<std::int32_t>(r.bottom, LONGish(desc_.Height));
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
            for (std::int32_t x = r.left; x < r.right; ++x) {
                // Pixels are stored row by row, with no padding between rows.
                pixels[std::size_t(y) * desc_.Width + x] = colour;
            }
        }
    }

    // Public because Texture::LockRect, StretchRect and ReadSurfacePixels read and write it
    // directly.
    std::vector<D3DCOLOR> pixels;

  private:
    // Turns a UINT size into the signed 32-bit type used by RECT, so clamping compares like with
    // like.
    static std::int32_t LONGish(UINT v) { return static_cast<std::int32_t>(v); }

    IDirect3DDevice9* device_;
    D3DSURFACE_DESC desc_;
    IUnknownLike* container_;
};

// Holds one Surface per mip level, each sharing this texture's reference count.
class RecordingDevice::Texture : public IDirect3DTexture9, public FakeObject {
  public:
    // levels 0 builds the whole chain down to 1x1, and a larger count also stops there. Example:
    // 8x4 with 0 levels gives 8x4, 4x2, 2x1 and 1x1, four levels.
    Texture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
            D3DFORMAT format, D3DPOOL pool)
        : device_(device) {
        UINT w = width, h = height;
        for (UINT level = 0; levels == 0 || level < levels; ++level) {
            D3DSURFACE_DESC desc{format, usage, pool, w, h};
            levels_.push_back(new Surface(device, desc, this));
            if (w == 1 && h == 1) {
                break;
            }
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    ~Texture() override {
        // Levels are deleted directly, since their Release goes to this texture and their own
        // count never reaches zero.
        for (Surface* s : levels_) {
            delete s;
        }
    }
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return dropReference(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        device_->AddRef();
        *device = device_;
        return S_OK;
    }
    DWORD GetLevelCount() override { return DWORD(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level >= levels_.size()) {
            return E_FAIL;
        }
        *desc = levels_[level]->desc();
        return S_OK;
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override {
        if (level >= levels_.size()) {
            return E_FAIL;
        }
        // The AddRef lands on the texture, so a level handed out keeps the whole texture alive
        // until it is released.
        levels_[level]->AddRef();
        *surface = levels_[level];
        return S_OK;
    }
    // Only a whole level of a non-render-target colour texture can be locked; the flags are
    // ignored. The caller writes straight into the pixels, with a pitch of 4 bytes per pixel:
    // width 16 gives 64.
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
        if (level >= levels_.size() || rect != nullptr ||
            (levels_[level]->desc().Usage & D3DUSAGE_RENDERTARGET) ||
            levels_[level]->pixels.empty()) {
            return E_FAIL;
        }
        locked->Pitch = int(levels_[level]->desc().Width * 4);
        locked->pBits = levels_[level]->pixels.data();
        return S_OK;
    }
    // Nothing is copied back, since LockRect handed out the storage itself.
    HRESULT UnlockRect(UINT level) override { return level < levels_.size() ? S_OK : E_FAIL; }

  private:
    IDirect3DDevice9* device_;
    std::vector<Surface*> levels_;
};

// Keeps its contents as plain bytes, zeroed at creation.
class RecordingDevice::VertexBuffer : public IDirect3DVertexBuffer9, public FakeObject {
  public:
    VertexBuffer(IDirect3DDevice9* device, UINT length) : device_(device), bytes(length, 0) {}
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return dropReference(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        device_->AddRef();
        *device = device_;
        return S_OK;
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
        // Size 0 locks everything from offset to the end. Comparing size with the remaining bytes,
        // rather than adding offset and size, keeps large UINTs from wrapping. Example: on 64
        // bytes, Lock(60,8) fails and Lock(60,0) succeeds.
        if (offset > bytes.size() || (size != 0 && size > bytes.size() - offset)) {
            return E_FAIL;
        }
        *data = bytes.data() + offset;
        return S_OK;
    }
    // Writes went straight into bytes, so there is nothing to commit.
    HRESULT Unlock() override { return S_OK; }

  private:
    IDirect3DDevice9* device_;

  public:
    // Public so DrawPrimitive can copy the vertices a draw reads.
    std::vector<std::uint8_t> bytes;
};

// Wraps one back buffer and owns one reference to it.
class RecordingDevice::SwapChain : public IDirect3DSwapChain9, public FakeObject {
  public:
    // Takes over the reference from the newly made Surface and gives it up in the destructor.
    explicit SwapChain(Surface* backBuffer) : backBuffer_(backBuffer) {}
    ~SwapChain() override { backBuffer_->Release(); }
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return dropReference(); }
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) override {
        // Only back buffer 0 exists.
        if (index != 0) {
            return E_FAIL;
        }
        backBuffer_->AddRef();
        *surface = backBuffer_;
        return S_OK;
    }
    // Returns the back buffer without adding a reference.
    Surface* backBuffer() const { return backBuffer_; }

  private:
    Surface* backBuffer_;
};

// A program is its two sources; a uniform exists when its name occurs in either of them, and
// gets a location of its own the first time it is asked for.
class RecordingDevice::Program : public IShaderProgram, public FakeObject {
  public:
    Program(std::string vertex, std::string fragment)
        : vertexSource(std::move(vertex)), fragmentSource(std::move(fragment)) {}
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return dropReference(); }
    // Locations are handed out in order of first request, 0, 1 and so on, and a repeated name gets
    // the same one. The match is a plain substring search in either source, so "col" is found
    // inside "colour". Names not found get -1 and are not stored.
    int GetUniformLocation(const char* name) override {
        if (name == nullptr || *name == '\0') {
            return -1;
        }
        auto found = locations_.find(name);
        if (found != locations_.end()) {
            return found->second;
        }
        if (vertexSource.find(name) == std::string::npos &&
            fragmentSource.find(name) == std::string::npos) {
            return -1;
        }
        int location = int(locations_.size());
        locations_[name] = location;
        return location;
    }

    std::string vertexSource;
    std::string fragmentSource;

  private:
    std::map<std::string, int> locations_;
};

// ---------------------------------------------------------------------------------------------
// The device.

RecordingDevice::RecordingDevice(const D3DPRESENT_PARAMETERS& parameters, UINT swapChainCount)
    : RecordingDevice(
          std::vector<D3DPRESENT_PARAMETERS>(std::max(1u, swapChainCount), parameters)) {}

// Always makes at least one swap chain; an empty list is replaced by one zeroed block, which
// becomes a 640x480 X8R8G8B8 back buffer.
RecordingDevice::RecordingDevice(const std::vector<D3DPRESENT_PARAMETERS>& heads)
    : swapChainCount_(UINT(std::max<std::size_t>(1, heads.size()))) {
    // Objects come first because resetAllStates reads parameters_, which makeImplicitObjects sets.
    makeImplicitObjects(heads.empty() ? std::vector<D3DPRESENT_PARAMETERS>(1) : heads);
    resetAllStates();
}

RecordingDevice::~RecordingDevice() {
    releaseObjects();
}

// Head 0's block becomes parameters_ and decides on the automatic depth buffer for the whole
// device.
void RecordingDevice::makeImplicitObjects(const std::vector<D3DPRESENT_PARAMETERS>& heads) {
    parameters_ = heads.front();
    for (UINT i = 0; i < swapChainCount_; ++i) {
        // If there are fewer blocks than swap chains, the last block is reused. Example: 2 blocks
        // and 3 chains give chain 2 the block of head 1.
        const D3DPRESENT_PARAMETERS& head = heads[std::min<std::size_t>(i, heads.size() - 1)];
        UINT width = head.BackBufferWidth != 0 ? head.BackBufferWidth : 640;
        UINT height = head.BackBufferHeight != 0 ? head.BackBufferHeight : 480;
        D3DFORMAT format =
            head.BackBufferFormat != D3DFMT_UNKNOWN ? head.BackBufferFormat : D3DFMT_X8R8G8B8;
        D3DSURFACE_DESC desc{format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, width, height};
        // Back buffers have no container, so each is counted on its own and held by its SwapChain.
        swapChains_.push_back(new SwapChain(new Surface(this, desc, nullptr)));
    }
    renderTarget_ = swapChains_[0]->backBuffer();
    // The render target binding holds its own reference, besides the swap chain's.
    renderTarget_->AddRef();
    if (parameters_.EnableAutoDepthStencil) {
        D3DSURFACE_DESC back;
        renderTarget_->GetDesc(&back);
        // The automatic depth buffer matches chain 0's back buffer size. autoDepth_ and the depth
        // binding each hold a reference.
        D3DSURFACE_DESC desc{parameters_.AutoDepthStencilFormat, 0, D3DPOOL_DEFAULT, back.Width,
                             back.Height};
        autoDepth_ = new Surface(this, desc, nullptr);
        depthStencil_ = autoDepth_;
        depthStencil_->AddRef();
    }
}

void RecordingDevice::releaseObjects() {
    // Bindings are dropped before the implicit objects they may point at are released.
    releaseBindings();
    safeRelease(autoDepth_);
    for (SwapChain* chain : swapChains_) {
        chain->Release();
    }
    swapChains_.clear();
}

void RecordingDevice::resetAllStates() {
    // Uniform values are kept in this class rather than the base, so they are cleared here as
    // well.
    resetStates(parameters_.EnableAutoDepthStencil != 0);
    shaderFloats_.clear();
    shaderSamplers_.clear();
}

// Called on a state change; only a change of shader program matters to this class.
void RecordingDevice::stateChanging(StateChange change, DWORD) {
    // Uniform values belong to the program they were set on.
    if (change == StateChange::ShaderProgram) {
        shaderFloats_.clear();
        shaderSamplers_.clear();
    }
}

// Stores the call with its arguments; the result is set later by recorded, shouldFail or the
// caller.
RecordedCall& RecordingDevice::record(const char* name, std::vector<double> args) {
    RecordedCall call;
    call.name = name;
    call.args = std::move(args);
    calls_.push_back(std::move(call));
    return calls_.back();
}

template <typename Perform>
HRESULT RecordingDevice::recorded(RecordedCall& call, Perform perform) {
    if (shouldFail(call)) {
        return E_FAIL;
    }
    call.result = perform();
    return call.result;
}

bool RecordingDevice::shouldFail(RecordedCall& call) {
    // failAlways wins and does not use up a pending failNext count. Example: after
    // failNext("Present", 2), the next two Present calls fail, the third succeeds and the entry is
    // removed.
    bool fail = failAlways_.count(call.name) != 0;
    auto next = failNext_.find(call.name);
    if (!fail && next != failNext_.end() && next->second > 0) {
        fail = true;
        if (--next->second == 0) {
            failNext_.erase(next);
        }
    }
    if (fail) {
        call.result = E_FAIL;
    }
    return fail;
}

void RecordingDevice::failNext(const std::string& name, int times) {
    // Counts add up, so two failNext(name, 1) calls make two failures; a total of zero or below
    // makes none.
    failNext_[name] += times;
}
void RecordingDevice::failAlways(const std::string& name) {
    // Lasts until clearFailures.
    failAlways_[name] = true;
}
void RecordingDevice::clearFailures() {
    failNext_.clear();
    failAlways_.clear();
}

// One line per call, in the order the calls were made.
std::string RecordingDevice::log() const {
    std::string out;
    for (const RecordedCall& call : calls_) {
        out += call.text();
        out += "\n";
    }
    return out;
}

std::vector<const RecordedCall*> RecordingDevice::callsNamed(const std::string& name) const {
    std::vector<const RecordedCall*> found;
    for (const RecordedCall& call : calls_) {
        if (call.name == name) {
            found.push_back(&call);
        }
    }
    return found;
}

int RecordingDevice::countCalls(const std::string& name) const {
    return int(std::count_if(calls_.begin(), calls_.end(),
                             [&](const RecordedCall& call) { return call.name == name; }));
}

// Searches from the newest call backwards; gives nullptr if the name never occurs.
const RecordedCall* RecordingDevice::lastCall(const std::string& name) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->name == name) {
            return &*it;
        }
    }
    return nullptr;
}

std::vector<std::string> RecordingDevice::callNames(bool withGetters) const {
    std::vector<std::string> names;
    for (const RecordedCall& call : calls_) {
        // Any name starting with "Get" is left out unless withGetters is set, including
        // GetSwapChain and GetNumberOfSwapChains.
        if (withGetters || call.name.rfind("Get", 0) != 0) {
            names.push_back(call.name);
        }
    }
    return names;
}

// Null, or an object not derived from FakeObject, gives 0.
UINT RecordingDevice::objectId(const IUnknownLike* object) {
    auto fake = dynamic_cast<const FakeObject*>(object);
    return fake != nullptr ? fake->id() : 0;
}

int RecordingDevice::liveObjects() {
    return liveObjectCount;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                       D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                       void*) {
    RecordedCall& call = record("CreateTexture", {double(width), double(height), double(levels),
                                                  double(usage), double(format), double(pool)});
    // The out pointer is cleared first, so on any failure the caller sees null.
    if (texture != nullptr) {
        *texture = nullptr;
    }
    if (shouldFail(call) || texture == nullptr || width == 0 || height == 0 ||
        format == D3DFMT_UNKNOWN || width > 16384 || height > 16384) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    if (usage & D3DUSAGE_RENDERTARGET) {
        // A render-target texture always has a single level, whatever was asked for.
        levels = 1;
    }
    *texture = new Texture(this, width, height, levels, usage, format, pool);
    return S_OK;
}

HRESULT RecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                                   BOOL discard, IDirect3DSurface9** surface,
                                                   void*) {
    RecordedCall& call = record("CreateDepthStencilSurface",
                                {double(width), double(height), double(format), double(multiSample),
                                 double(quality), double(discard)});
    if (surface != nullptr) {
        *surface = nullptr;
    }
    // The format is not checked; only a D16 or UNKNOWN format leaves the surface without pixels.
    if (shouldFail(call) || surface == nullptr || width == 0 || height == 0 || width > 16384 ||
        height > 16384) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    D3DSURFACE_DESC desc{format, 0, D3DPOOL_DEFAULT, width, height};
    *surface = new Surface(this, desc, nullptr);
    return S_OK;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** buffer, void*) {
    RecordedCall& call =
        record("CreateVertexBuffer", {double(length), double(usage), double(fvf), double(pool)});
    if (buffer != nullptr) {
        *buffer = nullptr;
    }
    // usage, fvf and pool are only logged; the buffer is just length zeroed bytes.
    if (shouldFail(call) || buffer == nullptr || length == 0) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    *buffer = new VertexBuffer(this, length);
    return S_OK;
}

HRESULT RecordingDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    *surface = nullptr;  // also when the call is made to fail
    return recorded(record("GetRenderTarget", {double(index)}),
                    [&] { return Base::GetRenderTarget(index, surface); });
}

HRESULT RecordingDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    // The surface is logged by its id, so log lines do not depend on addresses.
    return recorded(record("SetRenderTarget", {double(index), double(objectId(surface))}),
                    [&] { return Base::SetRenderTarget(index, surface); });
}

HRESULT RecordingDevice::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    *surface = nullptr;  // also when the call is made to fail
    return recorded(record("GetDepthStencilSurface", {}),
                    [&] { return Base::GetDepthStencilSurface(surface); });
}

HRESULT RecordingDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    return recorded(record("SetDepthStencilSurface", {double(objectId(surface))}),
                    [&] { return Base::SetDepthStencilSurface(surface); });
}

// Only the colour target's pixels change; z and stencil are only logged. A render target that is
// not a Surface of this device is left alone.
HRESULT RecordingDevice::Clear(DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour,
                               float z, DWORD stencil) {
    RecordedCall& call = record(
        "Clear", {double(rectCount), double(flags), double(colour), double(z), double(stencil)});
    if (shouldFail(call)) {
        return E_FAIL;
    }
    auto target = dynamic_cast<Surface*>(renderTarget_);
    if ((flags & D3DCLEAR_TARGET) && target != nullptr) {
        // No rectangles, or a null array, clears the whole target; otherwise each rectangle is
        // filled in turn.
        if (rectCount == 0 || rects == nullptr) {
            target->fill(nullptr, colour);
        }
        for (DWORD i = 0; rects != nullptr && i < rectCount; ++i) {
            target->fill(&rects[i], colour);
        }
    }
    return S_OK;
}

HRESULT RecordingDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) {
    // The log gets 2 values without a rectangle and 6 with one: the id, the optional left, top,
    // right and bottom, then the colour.
    std::vector<double> args{double(objectId(surface))};
    if (rect != nullptr) {
        args.insert(args.end(), {double(rect->left), double(rect->top), double(rect->right),
                                 double(rect->bottom)});
    }
    args.push_back(double(colour));
    RecordedCall& call = record("ColorFill", std::move(args));
    auto target = dynamic_cast<Surface*>(surface);
    if (shouldFail(call) || target == nullptr) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    target->fill(rect, colour);
    return S_OK;
}

// Rectangles are not logged and the filter is only logged; both surfaces need pixels, and their
// formats are not compared.
HRESULT RecordingDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                     IDirect3DSurface9* dest, const RECT* destRect,
                                     D3DTEXTUREFILTERTYPE filter) {
    RecordedCall& call =
        record("StretchRect", {double(objectId(source)), double(objectId(dest)), double(filter)});
    auto from = dynamic_cast<Surface*>(source);
    auto to = dynamic_cast<Surface*>(dest);
    if (shouldFail(call) || from == nullptr || to == nullptr || from->pixels.empty() ||
        to->pixels.empty()) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    const D3DSURFACE_DESC& fd = from->desc();
    const D3DSURFACE_DESC& td = to->desc();
    RECT s = sourceRect ? *sourceRect : RECT{0, 0, std::int32_t(fd.Width), std::int32_t(fd.Height)};
    RECT d = destRect ? *destRect : RECT{0, 0, std::int32_t(td.Width), std::int32_t(td.Height)};
    int dw = d.right - d.left, dh = d.bottom - d.top;
    int sw = s.right - s.left, sh = s.bottom - s.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    // Nearest source pixel for each destination pixel centre.
    for (int y = 0; y < dh; ++y) {
        int ty = d.top + y;
        // Example: a 4-pixel-wide source onto 2 destination pixels samples source columns 1 and 3.
        // Pixels that fall outside either surface are skipped.
        int sy = s.top + int((y + 0.5) * sh / dh);
        for (int x = 0; x < dw; ++x) {
            int tx = d.left + x;
            int sx = s.left + int((x + 0.5) * sw / dw);
            if (tx >= 0 && ty >= 0 && tx < int(td.Width) && ty < int(td.Height) && sx >= 0 &&
                sy >= 0 && sx < int(fd.Width) && sy < int(fd.Height)) {
                to->pixels[std::size_t(ty) * td.Width + tx] =
                    from->pixels[std::size_t(sy) * fd.Width + sx];
            }
        }
    }
    return S_OK;
}

HRESULT RecordingDevice::BeginScene() {
    return recorded(record("BeginScene", {}), [&] { return Base::BeginScene(); });
}

HRESULT RecordingDevice::EndScene() {
    return recorded(record("EndScene", {}), [&] { return Base::EndScene(); });
}

// Only the destination window is logged; nothing is copied or shown.
HRESULT RecordingDevice::Present(const RECT*, const RECT*, HWND destWindow, const void*) {
    RecordedCall& call = record("Present", {double(destWindow)});
    return shouldFail(call) ? E_FAIL : S_OK;
}

// parameters must point at one block per existing swap chain. All implicit objects are rebuilt
// with new ids and all states are reset; textures and buffers made earlier are not touched. The
// blocks are not checked or filled in.
HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
    RecordedCall& call = record(
        "Reset", parameters == nullptr ? std::vector<double>{}
                                       : std::vector<double>{double(parameters->BackBufferWidth),
                                                             double(parameters->BackBufferHeight)});
    if (shouldFail(call) || parameters == nullptr) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    std::size_t heads = swapChains_.size();
    releaseObjects();
    makeImplicitObjects(std::vector<D3DPRESENT_PARAMETERS>(parameters, parameters + heads));
    resetAllStates();
    return S_OK;
}

// The out pointer is cleared first; on success the caller gets its own reference to the chain.
HRESULT RecordingDevice::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) {
    RecordedCall& call = record("GetSwapChain", {double(index)});
    *swapChain = nullptr;
    if (shouldFail(call) || index >= swapChains_.size()) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    swapChains_[index]->AddRef();
    *swapChain = swapChains_[index];
    return S_OK;
}

UINT RecordingDevice::GetNumberOfSwapChains() {
    // Logged, but never fails: the count is returned whatever the failure settings.
    record("GetNumberOfSwapChains", {});
    return UINT(swapChains_.size());
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return recorded(record("SetRenderState", {double(state), double(value)}),
                    [&] { return Base::SetRenderState(state, value); });
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    // Getters are logged too; callNames(false) leaves them out.
    return recorded(record("GetRenderState", {double(state)}),
                    [&] { return Base::GetRenderState(state, value); });
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    return recorded(record("SetSamplerState", {double(sampler), double(type), double(value)}),
                    [&] { return Base::SetSamplerState(sampler, type, value); });
}

HRESULT RecordingDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    return recorded(record("GetSamplerState", {double(sampler), double(type)}),
                    [&] { return Base::GetSamplerState(sampler, type, value); });
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                              DWORD value) {
    return recorded(record("SetTextureStageState", {double(stage), double(type), double(value)}),
                    [&] { return Base::SetTextureStageState(stage, type, value); });
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                              DWORD* value) {
    return recorded(record("GetTextureStageState", {double(stage), double(type)}),
                    [&] { return Base::GetTextureStageState(stage, type, value); });
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DXMATRIX* matrix) {
    // A transform logs 17 numbers, or only the state when the matrix is null.
    return recorded(record("SetTransform", matrixArgs(state, matrix)),
                    [&] { return Base::SetTransform(state, matrix); });
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DXMATRIX* matrix) {
    return recorded(record("GetTransform", {double(state)}),
                    [&] { return Base::GetTransform(state, matrix); });
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material) {
    // Logs four colours as r, g, b, a and then the power, 17 values, or none when material is
    // null.
    std::vector<double> args;
    if (material != nullptr) {
        for (const D3DCOLORVALUE& c :
             {material->Diffuse, material->Ambient, material->Specular, material->Emissive}) {
            args.insert(args.end(), {c.r, c.g, c.b, c.a});
        }
        args.push_back(material->Power);
    }
    return recorded(record("SetMaterial", std::move(args)),
                    [&] { return Base::SetMaterial(material); });
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DTexture9* texture) {
    return recorded(record("SetTexture", {double(stage), double(objectId(texture))}),
                    [&] { return Base::SetTexture(stage, texture); });
}

HRESULT RecordingDevice::SetFVF(DWORD fvf) {
    return recorded(record("SetFVF", {double(fvf)}), [&] { return Base::SetFVF(fvf); });
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                         UINT stride) {
    return recorded(record("SetStreamSource", {double(stream), double(objectId(buffer)),
                                               double(offset), double(stride)}),
                    [&] { return Base::SetStreamSource(stream, buffer, offset, stride); });
}

// Takes a copy of the FVF, stride, all render states and the stage-0 texture id at the moment of
// the draw, so each draw can be checked on its own.
RecordedCall& RecordingDevice::recordDraw(const char* name, std::vector<double> args, UINT stride) {
    RecordedCall& call = record(name, std::move(args));
    call.fvf = fvf_;
    call.stride = stride;
    call.renderStates = renderStates_;
    call.texture0 = objectId(textures_[0]);
    return call;
}

// Copies exactly the bytes the draw reads. Example: offset 0, stride 16, start vertex 2 and one
// triangle of a list give begin 32 and length 48, so the buffer needs at least 80 bytes.
HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex,
                                       UINT primitiveCount) {
    RecordedCall& call =
        recordDraw("DrawPrimitive", {double(type), double(startVertex), double(primitiveCount)},
                   streamStride_);
    auto buffer = dynamic_cast<VertexBuffer*>(stream_);
    if (shouldFail(call) || buffer == nullptr || streamStride_ == 0) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    std::size_t begin = streamOffset_ + std::size_t(startVertex) * streamStride_;
    std::size_t length = std::size_t(verticesForPrimitives(type, primitiveCount)) * streamStride_;
    if (begin + length > buffer->bytes.size()) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    call.vertices.assign(buffer->bytes.begin() + begin, buffer->bytes.begin() + begin + length);
    return S_OK;
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                         const void* vertexData, UINT stride) {
    RecordedCall& call = recordDraw("DrawPrimitiveUP",
                                    {double(type), double(primitiveCount), double(stride)}, stride);
    if (shouldFail(call) || vertexData == nullptr || stride == 0) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    auto bytes = static_cast<const std::uint8_t*>(vertexData);
    // Copies the vertices the primitive count needs from the caller's memory, stride bytes each.
    call.vertices.assign(bytes,
                         bytes + std::size_t(verticesForPrimitives(type, primitiveCount)) * stride);
    return S_OK;
}

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                                UINT vertexCount, UINT primitiveCount,
                                                const void* indexData, bool index32,
                                                const void* vertexData, UINT stride) {
    RecordedCall& call = recordDraw("DrawIndexedPrimitiveUP",
                                    {double(type), double(minVertexIndex), double(vertexCount),
                                     double(primitiveCount), double(index32), double(stride)},
                                    stride);
    if (shouldFail(call) || vertexData == nullptr || indexData == nullptr || stride == 0) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    // One index per vertex the primitives use, 16 or 32 bits wide, stored widened.
    UINT indexCount = verticesForPrimitives(type, primitiveCount);
    for (UINT i = 0; i < indexCount; ++i) {
        call.indices.push_back(index32 ? static_cast<const std::uint32_t*>(indexData)[i]
                                       : static_cast<const std::uint16_t*>(indexData)[i]);
    }
    auto bytes = static_cast<const std::uint8_t*>(vertexData);
    // Copies vertices from the start of vertexData up to minVertexIndex + vertexCount. Example: 2
    // and 4 with stride 12 give 72 bytes.
    call.vertices.assign(bytes, bytes + std::size_t(minVertexIndex + vertexCount) * stride);
    return S_OK;
}

HRESULT RecordingDevice::CreateShaderProgram(const char* vertexSource, const char* fragmentSource,
                                             IShaderProgram** program, std::string* errors) {
    // The sources are not logged; they are kept in the Program for inspection.
    RecordedCall& call = record("CreateShaderProgram", {});
    if (program != nullptr) {
        *program = nullptr;
    }
    if (shouldFail(call) || program == nullptr || vertexSource == nullptr ||
        fragmentSource == nullptr) {
        call.result = E_FAIL;
        // An error text is written only on failure.
        if (errors != nullptr) {
            *errors = "recording device: CreateShaderProgram made to fail";
        }
        return E_FAIL;
    }
    *program = new Program(vertexSource, fragmentSource);
    return S_OK;
}

HRESULT RecordingDevice::SetShaderProgram(IShaderProgram* program) {
    return recorded(record("SetShaderProgram", {double(objectId(program))}),
                    [&] { return Base::SetShaderProgram(program); });
}

HRESULT RecordingDevice::SetShaderFloats(int location, const float* values, int count) {
    // The values are logged even when the call then fails.
    std::vector<double> args{double(location)};
    for (int i = 0; values != nullptr && i < count; ++i) {
        args.push_back(values[i]);
    }
    RecordedCall& call = record("SetShaderFloats", std::move(args));
    if (shouldFail(call) || program_ == nullptr || values == nullptr || !isUniformSize(count)) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    // A location of -1 is accepted and ignored, so setting a uniform missing from the program is a
    // no-op; otherwise the location's values are replaced in full.
    if (location >= 0) {
        shaderFloats_[location].assign(values, values + count);
    }
    return S_OK;
}

HRESULT RecordingDevice::SetShaderSampler(int location, DWORD stage) {
    RecordedCall& call = record("SetShaderSampler", {double(location), double(stage)});
    // Needs a bound program and a stage below MAX_TEXTURE_STAGES.
    if (shouldFail(call) || program_ == nullptr || stage >= MAX_TEXTURE_STAGES) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    if (location >= 0) {
        shaderSamplers_[location] = stage;
    }
    return S_OK;
}

HRESULT RecordingDevice::ReadSurfacePixels(IDirect3DSurface9* surface, D3DCOLOR* pixels) {
    RecordedCall& call = record("ReadSurfacePixels", {double(objectId(surface))});
    auto source = dynamic_cast<Surface*>(surface);
    if (shouldFail(call) || source == nullptr || pixels == nullptr || source->pixels.empty()) {
        call.result = E_FAIL;
        return E_FAIL;
    }
    // Copies width times height colours, so pixels must have room for that many.
    std::copy(source->pixels.begin(), source->pixels.end(), pixels);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The Direct3D object.

RecordingDirect3D::RecordingDirect3D(std::vector<AdapterInfo> adapters)
    : adapters_(std::move(adapters)) {
    // The same 16384 texture limit that RecordingDevice::CreateTexture enforces.
    caps_.MaxTextureWidth = caps_.MaxTextureHeight = 16384;
    caps_.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps_.PixelShaderVersion = D3DPS_VERSION(3, 0);
    // Reports at least one adapter in the group, even with an empty adapter list.
    caps_.NumberOfAdaptersInGroup = UINT(std::max<std::size_t>(1, adapters_.size()));
}

// Only failNext applies here; there is no failAlways for the Direct3D object. The call is stored
// as a copy, so a later result change must go through calls_.back().
bool RecordingDirect3D::recordAndCheck(const char* name, std::vector<double> args) {
    RecordedCall call;
    call.name = name;
    call.args = std::move(args);
    auto next = failNext_.find(call.name);
    if (next != failNext_.end() && next->second > 0) {
        call.result = E_FAIL;
        if (--next->second == 0) {
            failNext_.erase(next);
        }
    }
    calls_.push_back(call);
    return SUCCEEDED(call.result);
}

UINT RecordingDirect3D::GetAdapterCount() {
    // Logged, but the count is returned even when the call was made to fail.
    recordAndCheck("GetAdapterCount", {});
    return UINT(adapters_.size());
}

HRESULT RecordingDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (!recordAndCheck("GetAdapterDisplayMode", {double(adapter)}) ||
        adapter >= adapters_.size() || mode == nullptr) {
        return E_FAIL;
    }
    *mode = adapters_[adapter].currentMode;
    return S_OK;
}

UINT RecordingDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    recordAndCheck("GetAdapterModeCount", {double(adapter), double(format)});
    // Only X8R8G8B8 has modes listed; any other format counts 0.
    if (adapter >= adapters_.size() || format != D3DFMT_X8R8G8B8) {
        return 0;
    }
    return UINT(adapters_[adapter].modes.size());
}

HRESULT RecordingDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                                            D3DDISPLAYMODE* mode) {
    if (!recordAndCheck("EnumAdapterModes", {double(adapter), double(format), double(index)}) ||
        adapter >= adapters_.size() || format != D3DFMT_X8R8G8B8 ||
        index >= adapters_[adapter].modes.size() || mode == nullptr) {
        return E_FAIL;
    }
    *mode = adapters_[adapter].modes[index];
    return S_OK;
}

HRESULT RecordingDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (!recordAndCheck("GetDeviceCaps", {double(adapter), double(type)}) ||
        adapter >= adapters_.size() || caps == nullptr) {
        return E_FAIL;
    }
    // A caps override for the device type is returned unchanged, without the adapter fields below.
    if (const D3DCAPS9* overridden = overriddenCaps(type)) {
        *caps = *overridden;
        return S_OK;
    }
    *caps = caps_;
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    // Every adapter is given as its own ordinal within the group.
    caps->AdapterOrdinalInGroup = adapter;
    return S_OK;
}

// The caller's blocks are copied, not written back. The new device is kept in lastDevice_ without
// an extra reference and is returned with one reference.
HRESULT RecordingDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                        DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters,
                                        IDirect3DDevice9** device) {
    if (device != nullptr) {
        *device = nullptr;
    }
    if (!recordAndCheck("CreateDevice", {double(adapter), double(type), double(focusWindow),
                                         double(behaviourFlags)}) ||
        adapter >= adapters_.size() || parameters == nullptr || device == nullptr) {
        return E_FAIL;
    }
    // Like the GL device: one parameter block per head of a group device; a windowed back
    // buffer of size 0 takes its window's size; full screen needs a mode of the monitor.
    std::size_t chains =
        (behaviourFlags & D3DCREATE_ADAPTERGROUP_DEVICE) ? adapters_.size() - adapter : 1;
    std::vector<D3DPRESENT_PARAMETERS> heads(parameters, parameters + chains);
    for (std::size_t i = 0; i < heads.size(); ++i) {
        D3DPRESENT_PARAMETERS& head = heads[i];
        const AdapterInfo& monitor = adapters_[adapter + i];
        RECT rect;
        HWND window = head.hDeviceWindow != 0 ? head.hDeviceWindow : focusWindow;
        // A windowed size is filled in only when the window's rectangle can be read; otherwise a
        // zero size stays zero.
        if (head.Windowed && getWindowRect(window, &rect)) {
            if (head.BackBufferWidth == 0) {
                head.BackBufferWidth = UINT(rect.right - rect.left);
            }
            if (head.BackBufferHeight == 0) {
                head.BackBufferHeight = UINT(rect.bottom - rect.top);
            }
        }
        auto fits = [&](const D3DDISPLAYMODE& mode) {
            return mode.Width == head.BackBufferWidth && mode.Height == head.BackBufferHeight;
        };
        // A full-screen back buffer must match the current mode or one of the listed modes exactly
        // in width and height.
        if (!head.Windowed && !fits(monitor.currentMode) &&
            std::none_of(monitor.modes.begin(), monitor.modes.end(), fits)) {
            // The last stored call is the CreateDevice just logged, so its result is marked
            // failed.
            calls_.back().result = E_FAIL;
            return E_FAIL;
        }
    }
    lastDevice_ = new RecordingDevice(heads);
    *device = lastDevice_;
    return S_OK;
}

void useRecordingDevices(bool on) {
    recordingDevicesOn = on;
}
bool recordingDevicesInUse() {
    return recordingDevicesOn;
}

}  // namespace kestravo
