// An effect for tests: knows a fixed set of technique and parameter names and records every
// call with the names and values it was given, so tests can follow what a pass sets.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx_effect.h"

namespace kestravo::scene_test {

// One recorded call; for Begin, values holds the flags.
struct EffectCall {
    std::string name;           // "SetFloat", "BeginPass", ...
    std::string target;         // technique or parameter name; empty for the others
    std::vector<float> values;  // floats set (a matrix row by row); the pass for BeginPass
    IDirect3DTexture9* texture = nullptr;
};

// Calls are appended in order to calls_ and read back through calls, count, last and sequence.
// Every setter returns S_OK; only SetTechnique can fail.
class RecordingEffect : public ID3DXEffect {
  public:
    RecordingEffect(std::set<std::string> techniques, std::set<std::string> parameters)
        : techniques_(std::move(techniques)), parameters_(std::move(parameters)) {}

    const std::vector<EffectCall>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // An empty target matches any call of that name, so count("SetFloat") counts SetFloat calls on
    // every parameter.
    int count(const std::string& name, const std::string& target = "") const {
        int n = 0;
        for (const EffectCall& call : calls_) {
            n += call.name == name && (target.empty() || call.target == target) ? 1 : 0;
        }
        return n;
    }
    // The last call with this name and target, or null.
    const EffectCall* last(const std::string& name, const std::string& target = "") const {
        // Searches from the back so a parameter set twice reports its latest value. The pointer
        // points into calls_, so any later call or clearCalls can invalidate it.
        for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
            if (it->name == name && (target.empty() || it->target == target)) {
                return &*it;
            }
        }
        return nullptr;
    }
    // Names of the calls in order, each as "Name" or "Name(target)".
    std::vector<std::string> sequence() const {
        std::vector<std::string> names;
        for (const EffectCall& call : calls_) {
            names.push_back(call.target.empty() ? call.name : call.name + "(" + call.target + ")");
        }
        return names;
    }
    int references() const { return references_; }

    // References are only a counter that starts at 1. Release never deletes, so the object lives
    // as long as its creator keeps it and tests can check references().
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return --references_; }

    D3DXHANDLE GetTechniqueByName(const char* name) override {
        // Only names given to the constructor get a handle; any other name yields null, which the
        // setters record as "(null)".
        return techniques_.count(name) != 0 ? handleOf(name) : nullptr;
    }
    D3DXHANDLE GetParameterByName(D3DXHANDLE, const char* name) override {
        return parameters_.count(name) != 0 ? handleOf(name) : nullptr;
    }
    HRESULT SetTechnique(D3DXHANDLE technique) override {
        // A null technique is still recorded before E_FAIL is returned, so a failed selection
        // shows in the sequence.
        add({"SetTechnique", nameOf(technique), {}, nullptr});
        return technique != nullptr ? S_OK : E_FAIL;
    }
    HRESULT Begin(UINT* passCount, DWORD flags) override {
        // Reports exactly one pass when the caller asks.
        if (passCount != nullptr) {
            *passCount = 1;
        }
        add({"Begin", "", {static_cast<float>(flags)}, nullptr});
        return S_OK;
    }
    HRESULT BeginPass(UINT pass) override {
        add({"BeginPass", "", {static_cast<float>(pass)}, nullptr});
        return S_OK;
    }
    HRESULT CommitChanges() override { return add({"CommitChanges", "", {}, nullptr}); }
    HRESULT EndPass() override { return add({"EndPass", "", {}, nullptr}); }
    HRESULT End() override { return add({"End", "", {}, nullptr}); }
    HRESULT SetFloat(D3DXHANDLE parameter, float value) override {
        return add({"SetFloat", nameOf(parameter), {value}, nullptr});
    }
    HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) override {
        // Copies count floats starting at values.
        return add({"SetFloatArray", nameOf(parameter), {values, values + count}, nullptr});
    }
    HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) override {
        return add({"SetVector",
                    nameOf(parameter),
                    {vector->x, vector->y, vector->z, vector->w},
                    nullptr});
    }
    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
        // Copies the matrix's 16 floats in memory order, row 0 first.
        return add(
            {"SetMatrix", nameOf(parameter), {&matrix->m[0][0], &matrix->m[0][0] + 16}, nullptr});
    }
    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DTexture9* texture) override {
        return add({"SetTexture", nameOf(parameter), {}, texture});
    }

  private:
    HRESULT add(EffectCall call) {
        calls_.push_back(std::move(call));
        return S_OK;
    }
    D3DXHANDLE handleOf(const std::string& name) {
        // A handle is the address of a heap string held in handles_. The unique_ptr keeps that
        // address stable as the map grows, and looking up one name twice returns the same handle,
        // so handles compare equal.
        auto& stored = handles_[name];
        if (!stored) {
            stored = std::make_unique<std::string>(name);
        }
        return stored.get();
    }
    static std::string nameOf(D3DXHANDLE handle) {
        // Recovers the name by reading the string the handle points to.
        return handle != nullptr ? *static_cast<const std::string*>(handle) : "(null)";
    }

    std::set<std::string> techniques_;
    std::set<std::string> parameters_;
    std::map<std::string, std::unique_ptr<std::string>> handles_;
    std::vector<EffectCall> calls_;
    int references_ = 1;
};

}  // namespace kestravo::scene_test
