// The effect runtime: parameters live on the CPU and reach the device's shader programs
// through SetShaderFloats / SetTexture only when they change, because the painter commits
// once per sprite, tens of thousands of times per frame.
#include "platform/d3dx/d3dx_effect.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/d3dx/d3dx_buffer.h"
#include "platform/d3dx/effect_parser.h"
#include "platform/system/ref_counted.h"

namespace kestravo {

namespace {

// The CPU copy of one declared parameter. values start from the declared defaults and hold up to
// 16 floats. texture owns the reference SetTexture took, which is dropped on replacement or in the
// destructor. dirty mirrors membership in dirtyParameters_, so each index is queued at most once.
struct Parameter {
    EffectParameter declared;
    std::array<float, 16> values{};
    IDirect3DTexture9* texture = nullptr;
    bool dirty = false;
};

// One pass ready to run: its compiled program and where each parameter and sampler lives in it.
struct Pass {
    // Points into description_, which the effect keeps for its whole life. program may be shared
    // with other passes and is owned through programs_.
    const EffectPass* declared = nullptr;
    IShaderProgram* program = nullptr;
    std::vector<int> parameterLocations;  // per parameter; -1 when the program does not use it
    std::vector<int> samplerLocations;    // per sampler; -1 when the program does not use it
};

// One sampler state on one texture stage. The stage is the sampler's index in
// description_.samplers, the same stage BeginPass binds it to.
struct SavedSamplerState {
    DWORD stage;
    D3DSAMPLERSTATETYPE type;
};

// For each technique, the union of render and sampler states its passes assign. It is gathered
// once in compile so that Begin saves exactly those states before any pass overwrites them.
struct Technique {
    const EffectTechnique* declared = nullptr;
    std::vector<Pass> passes;
    std::vector<D3DRENDERSTATETYPE> renderStatesSet;  // each once, by any pass
    std::vector<SavedSamplerState> samplerStatesSet;  // each once, by any pass's samplers
};

class Effect final : public RefCounted<ID3DXEffect> {
  public:
    // The effect holds a device reference for its whole life. parameters_ is sized only here, so
    // the Parameter addresses handed out as handles stay valid.
    Effect(IDirect3DDevice9* device, EffectDescription description)
        : device_(device), description_(std::move(description)) {
        device_->AddRef();
        parameters_.resize(description_.parameters.size());
        for (std::size_t i = 0; i < parameters_.size(); ++i) {
            parameters_[i].declared = description_.parameters[i];
            parameters_[i].values = description_.parameters[i].defaults;
        }
    }

    // Each program is released once, because programs_ has one entry per source pair however many
    // passes share it.
    ~Effect() override {
        for (Parameter& parameter : parameters_) {
            safeRelease(parameter.texture);
        }
        for (auto& [sources, program] : programs_) {
            program->Release();
        }
        device_->Release();
    }

    // Compiles every pass's program (identical pairs of sources share one).
    bool compile(std::string* errors) {
        // techniques_ is sized before any pass is built and is not resized later, so current_ and
        // the technique handles stay valid. On a failure compile returns at once, and its caller
        // then releases the effect.
        techniques_.resize(description_.techniques.size());
        for (std::size_t t = 0; t < techniques_.size(); ++t) {
            Technique& technique = techniques_[t];
            technique.declared = &description_.techniques[t];
            for (const EffectPass& declaredPass : technique.declared->passes) {
                Pass pass;
                pass.declared = &declaredPass;
                std::string compilerText;
                pass.program = programFor(declaredPass, &compilerText);
                if (pass.program == nullptr) {
                    *errors = "technique '" + technique.declared->name + "', pass '" +
                              declaredPass.name + "': " + compilerText;
                    return false;
                }
                locateUniforms(&pass);
                technique.passes.push_back(std::move(pass));
            }
            collectStatesSet(&technique);
        }
        // The first technique is current until SetTechnique picks another.
        current_ = techniques_.empty() ? nullptr : &techniques_.front();
        return true;
    }

    // The handle is the Technique's own address, which resolveTechnique recognises without
    // comparing names.
    D3DXHANDLE GetTechniqueByName(const char* name) override {
        return name == nullptr ? nullptr : findTechnique(name);
    }

    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override {
        if (parent != nullptr || name == nullptr) {
            return nullptr;  // parameters have no members
        }
        return findParameter(name);
    }

    HRESULT SetTechnique(D3DXHANDLE handle) override {
        Technique* technique = resolveTechnique(handle);
        // Switching between Begin and End is refused, because BeginPass indexes the passes of
        // current_.
        if (technique == nullptr || begun_) {
            return E_FAIL;
        }
        current_ = technique;
        return S_OK;
    }

    HRESULT Begin(UINT* passCount, DWORD flags) override {
        if (current_ == nullptr || begun_) {
            return E_FAIL;
        }
        begun_ = true;
        // The saved lists are cleared even when flags is nonzero, so End then restores nothing.
        savedRenderStates_.clear();
        savedSamplerStates_.clear();
        if (flags == 0) {
            saveStates();
        }
        if (passCount != nullptr) {
            *passCount = static_cast<UINT>(current_->passes.size());
        }
        return S_OK;
    }

    HRESULT BeginPass(UINT index) override {
        // Only one pass may be active at a time, so EndPass must come before the next BeginPass.
        if (!begun_ || activePass_ != nullptr || index >= current_->passes.size()) {
            return E_FAIL;
        }
        activePass_ = &current_->passes[index];
        for (const RenderStateAssignment& assignment : activePass_->declared->states) {
            device_->SetRenderState(assignment.state, assignment.value);
        }
        device_->SetShaderProgram(activePass_->program);
        // Sampler s always uses texture stage s. Samplers that the program does not read are
        // skipped and leave their stage untouched.
        for (std::size_t s = 0; s < description_.samplers.size(); ++s) {
            int location = activePass_->samplerLocations[s];
            if (location < 0) {
                continue;
            }
            const EffectSampler& sampler = description_.samplers[s];
            DWORD stage = static_cast<DWORD>(s);
            device_->SetShaderSampler(location, stage);
            for (const SamplerStateAssignment& assignment : sampler.states) {
                device_->SetSamplerState(stage, assignment.state, assignment.value);
            }
            device_->SetTexture(
                stage, parameters_[static_cast<std::size_t>(sampler.textureParameter)].texture);
            // Recorded so that End unbinds only the stages the effect bound.
            stagesBound_ |= 1u << s;
        }
        // Every numeric parameter is sent, not just the dirty ones. Texture parameters have
        // location -1 and are skipped here, since their textures were bound above. After this
        // every pending change is current, so the dirty list is dropped.
        for (std::size_t p = 0; p < parameters_.size(); ++p) {
            uploadFloats(p);
            parameters_[p].dirty = false;
        }
        dirtyParameters_.clear();
        return S_OK;
    }

    HRESULT CommitChanges() override {
        if (activePass_ == nullptr) {
            return E_FAIL;
        }
        // Only parameters changed since BeginPass or the last commit are sent. A texture goes to
        // every stage whose sampler reads it in this pass.
        for (std::size_t p : dirtyParameters_) {
            Parameter& parameter = parameters_[p];
            parameter.dirty = false;
            if (parameter.declared.type == EffectParameterType::Texture) {
                bindTexture(p);
            } else {
                uploadFloats(p);
            }
        }
        dirtyParameters_.clear();
        return S_OK;
    }

    HRESULT EndPass() override {
        if (activePass_ == nullptr) {
            return E_FAIL;
        }
        // The device states the pass set stay in place, and the next BeginPass overwrites those it
        // assigns.
        activePass_ = nullptr;
        return S_OK;
    }

    HRESULT End() override {
        if (!begun_) {
            return E_FAIL;
        }
        activePass_ = nullptr;
        begun_ = false;
        // Clears the stages the effect bound, so no stage keeps one of the effect's textures after
        // End.
        for (std::size_t s = 0; s < description_.samplers.size(); ++s) {
            if ((stagesBound_ & (1u << s)) != 0) {
                device_->SetTexture(static_cast<DWORD>(s), nullptr);
            }
        }
        stagesBound_ = 0;
        device_->SetShaderProgram(nullptr);
        // Sampler states are restored before render states. Both lists are empty when Begin was
        // called with nonzero flags.
        for (const auto& [state, value] : savedSamplerStates_) {
            device_->SetSamplerState(state.stage, state.type, value);
        }
        for (const auto& [state, value] : savedRenderStates_) {
            device_->SetRenderState(state, value);
        }
        return S_OK;
    }

    HRESULT SetFloat(D3DXHANDLE handle, float value) override {
        return setFloats(handle, &value, 1);
    }

    HRESULT SetFloatArray(D3DXHANDLE handle, const float* values, UINT count) override {
        if (values == nullptr) {
            return E_FAIL;
        }
        return setFloats(handle, values, count);
    }

    HRESULT SetVector(D3DXHANDLE handle, const D3DXVECTOR4* vector) override {
        if (vector == nullptr) {
            return E_FAIL;
        }
        // All four components are passed in. For a smaller parameter, setFloats keeps only the
        // leading ones.
        const float values[4] = {vector->x, vector->y, vector->z, vector->w};
        return setFloats(handle, values, 4);
    }

    HRESULT SetMatrix(D3DXHANDLE handle, const D3DXMATRIX* matrix) override {
        Parameter* parameter = resolveParameter(handle);
        if (matrix == nullptr || parameter == nullptr ||
            parameter->declared.type != EffectParameterType::Float4x4) {
            return E_FAIL;
        }
        // The matrix is copied row by row, so m[3][0] lands at index 12. The type check keeps
        // matrices off smaller parameters, which setFloats alone would silently truncate.
        float values[16];
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                values[row * 4 + column] = matrix->m[row][column];
            }
        }
        return setFloats(handle, values, 16);
    }

    HRESULT SetTexture(D3DXHANDLE handle, IDirect3DTexture9* texture) override {
        Parameter* parameter = resolveParameter(handle);
        if (parameter == nullptr || parameter->declared.type != EffectParameterType::Texture) {
            return E_FAIL;
        }
        // The new texture gains a reference before the old one is released. Setting the texture
        // already held changes nothing and does not mark the parameter dirty.
        if (parameter->texture != texture) {
            if (texture != nullptr) {
                texture->AddRef();
            }
            safeRelease(parameter->texture);
            parameter->texture = texture;
            markDirty(parameter);
        }
        return S_OK;
    }

  private:
    // Programs are cached by the exact pair of vertex and fragment sources, so passes with the
    // same shaders compile once.
    IShaderProgram* programFor(const EffectPass& pass, std::string* compilerText) {
        auto key = std::make_pair(pass.vertexSource, pass.fragmentSource);
        auto found = programs_.find(key);
        if (found != programs_.end()) {
            return found->second;
        }
        IShaderProgram* program = nullptr;
        HRESULT hr = device_->CreateShaderProgram(
            pass.vertexSource.c_str(), pass.fragmentSource.c_str(), &program, compilerText);
        if (FAILED(hr) || program == nullptr) {
            // Supplies a message when the device fails without compiler output, so the error text
            // is never empty.
            if (compilerText->empty()) {
                *compilerText = "the shaders do not compile";
            }
            return nullptr;
        }
        programs_[key] = program;
        return program;
    }

    void locateUniforms(Pass* pass) {
        for (const Parameter& parameter : parameters_) {
            // Texture parameters get -1, so uploadFloats never sends them as floats; they reach
            // the program through samplers instead.
            bool numeric = parameter.declared.type != EffectParameterType::Texture;
            pass->parameterLocations.push_back(
                numeric ? pass->program->GetUniformLocation(parameter.declared.name.c_str()) : -1);
        }
        for (const EffectSampler& sampler : description_.samplers) {
            pass->samplerLocations.push_back(
                pass->program->GetUniformLocation(sampler.name.c_str()));
        }
    }

    // Linear searches keep each state once in the sets. Sampler states are gathered only for
    // samplers the pass's program reads, the same ones BeginPass assigns.
    void collectStatesSet(Technique* technique) {
        for (const Pass& pass : technique->passes) {
            for (const RenderStateAssignment& assignment : pass.declared->states) {
                auto& set = technique->renderStatesSet;
                if (std::find(set.begin(), set.end(), assignment.state) == set.end()) {
                    set.push_back(assignment.state);
                }
            }
            for (std::size_t s = 0; s < description_.samplers.size(); ++s) {
                if (pass.samplerLocations[s] < 0) {
                    continue;
                }
                for (const SamplerStateAssignment& assignment : description_.samplers[s].states) {
                    auto& set = technique->samplerStatesSet;
                    DWORD stage = static_cast<DWORD>(s);
                    bool known = std::any_of(set.begin(), set.end(), [&](const auto& saved) {
                        return saved.stage == stage && saved.type == assignment.state;
                    });
                    if (!known) {
                        set.push_back({stage, assignment.state});
                    }
                }
            }
        }
    }

    void saveStates() {
        for (D3DRENDERSTATETYPE state : current_->renderStatesSet) {
            DWORD value = 0;
            // A state the device cannot report is left out, so End does not restore it.
            if (SUCCEEDED(device_->GetRenderState(state, &value))) {
                savedRenderStates_.emplace_back(state, value);
            }
        }
        for (const SavedSamplerState& state : current_->samplerStatesSet) {
            DWORD value = 0;
            if (SUCCEEDED(device_->GetSamplerState(state.stage, state.type, &value))) {
                savedSamplerStates_.emplace_back(state, value);
            }
        }
    }

    // Needs an active pass. BeginPass and CommitChanges set or check activePass_ before calling
    // it.
    void uploadFloats(std::size_t index) {
        int location = activePass_->parameterLocations[index];
        if (location >= 0) {
            const Parameter& parameter = parameters_[index];
            device_->SetShaderFloats(location, parameter.values.data(),
                                     floatCountOf(parameter.declared.type));
        }
    }

    // One texture parameter may feed several samplers. Each one that the active pass reads is
    // rebound at the stage equal to its index.
    void bindTexture(std::size_t index) {
        for (std::size_t s = 0; s < description_.samplers.size(); ++s) {
            if (description_.samplers[s].textureParameter == static_cast<int>(index) &&
                activePass_->samplerLocations[s] >= 0) {
                device_->SetTexture(static_cast<DWORD>(s), parameters_[index].texture);
            }
        }
    }

    HRESULT setFloats(D3DXHANDLE handle, const float* values, UINT count) {
        Parameter* parameter = resolveParameter(handle);
        if (parameter == nullptr) {
            return E_FAIL;
        }
        // At most the parameter's size is written. For a Float4x4, SetFloat changes only index 0,
        // and SetFloatArray with 20 values writes 16. A count of zero, or a type with no floats,
        // fails.
        UINT size = static_cast<UINT>(floatCountOf(parameter->declared.type));
        UINT used = std::min(size, count);
        if (used == 0) {
            return E_FAIL;
        }
        // A bitwise comparison skips unchanged values, so setting the same constant on every
        // sprite costs no upload.
        if (std::memcmp(parameter->values.data(), values, used * sizeof(float)) != 0) {
            std::memcpy(parameter->values.data(), values, used * sizeof(float));
            markDirty(parameter);
        }
        return S_OK;
    }

    void markDirty(Parameter* parameter) {
        if (!parameter->dirty) {
            parameter->dirty = true;
            // The index is the pointer's distance into parameters_.
            dirtyParameters_.push_back(static_cast<std::size_t>(parameter - parameters_.data()));
        }
    }

    // Handles are our own objects' addresses; like Direct3D's, a name string is taken too.
    template <typename T>
    static T* ownHandle(std::vector<T>& objects, D3DXHANDLE handle) {
        // The handle must lie between the first and last element and on an element boundary.
        // std::less_equal gives a total order even for pointers outside the vector, where a plain
        // <= between unrelated pointers is unspecified.
        if (objects.empty()) {
            return nullptr;
        }
        const void* first = objects.data();
        const void* last = objects.data() + objects.size() - 1;
        std::less_equal<const void*> notAfter;
        if (!notAfter(first, handle) || !notAfter(handle, last)) {
            return nullptr;
        }
        auto offset = static_cast<const char*>(handle) - static_cast<const char*>(first);
        return offset % static_cast<std::ptrdiff_t>(sizeof(T)) == 0
                   ? &objects[static_cast<std::size_t>(offset) / sizeof(T)]
                   : nullptr;
    }

    Parameter* resolveParameter(D3DXHANDLE handle) {
        if (handle == nullptr) {
            return nullptr;
        }
        Parameter* own = ownHandle(parameters_, handle);
        // A handle that is not one of the effect's own is read as a name string, so a name may be
        // passed wherever a handle is expected.
        return own != nullptr ? own : findParameter(static_cast<const char*>(handle));
    }

    Technique* resolveTechnique(D3DXHANDLE handle) {
        if (handle == nullptr) {
            return nullptr;
        }
        Technique* own = ownHandle(techniques_, handle);
        return own != nullptr ? own : findTechnique(static_cast<const char*>(handle));
    }

    Parameter* findParameter(const char* name) {
        for (Parameter& parameter : parameters_) {
            if (parameter.declared.name == name) {
                return &parameter;
            }
        }
        return nullptr;
    }

    Technique* findTechnique(const char* name) {
        for (Technique& technique : techniques_) {
            if (technique.declared->name == name) {
                return &technique;
            }
        }
        return nullptr;
    }

    IDirect3DDevice9* device_;
    EffectDescription description_;
    std::vector<Parameter> parameters_;
    std::vector<Technique> techniques_;
    // Holds one reference per program, which the passes borrow.
    std::map<std::pair<std::string, std::string>, IShaderProgram*> programs_;
    Technique* current_ = nullptr;
    Pass* activePass_ = nullptr;
    bool begun_ = false;
    unsigned stagesBound_ = 0;  // texture stages the effect bound since Begin
    // Indices into parameters_ in order of first change, each at most once.
    std::vector<std::size_t> dirtyParameters_;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> savedRenderStates_;
    std::vector<std::pair<SavedSamplerState, DWORD>> savedSamplerStates_;
};

// The text buffer is made only when the caller asked for errors. The result is E_FAIL in every
// case.
HRESULT fail(const std::string& text, ID3DXBuffer** errors) {
    if (errors != nullptr) {
        *errors = createTextBuffer(text);
    }
    return E_FAIL;
}

}  // namespace

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT size,
                         const void* /*defines*/, void* /*include*/, DWORD /*flags*/,
                         void* /*pool*/, ID3DXEffect** effect, ID3DXBuffer** errors) {
    // Cleared first, so on success the caller sees null error text.
    if (errors != nullptr) {
        *errors = nullptr;
    }
    // Without an out pointer there is nowhere to put the effect, so no error text is produced.
    if (effect == nullptr) {
        return E_FAIL;
    }
    *effect = nullptr;
    if (device == nullptr || data == nullptr || size == 0) {
        return fail("no device or no effect data", errors);
    }
    EffectDescription description;
    std::string text;
    if (!parseEffect(std::string_view(static_cast<const char*>(data), size), &description, &text)) {
        return fail(text, errors);
    }
    // The description moves into the effect, and its passes keep pointers into that copy.
    auto* created = new Effect(device, std::move(description));
    if (!created->compile(&text)) {
        // Release drops the reference that new gave the half-built effect.
        created->Release();
        return fail(text, errors);
    }
    *effect = created;
    return S_OK;
}

}  // namespace kestravo
