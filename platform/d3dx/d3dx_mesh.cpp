/*
 * Turns parsed model data into an ID3DXMesh that keeps its own interleaved vertex bytes and
 * triangle indexes. The constructor first lays out one vertex record per model position in the
 * requested format. It then sorts the triangles by material, so that each subset is a contiguous
 * run of indexes. DrawSubset passes that run straight to DrawIndexedPrimitiveUP. Clones share the
 * same immutable model through a shared_ptr and rebuild only the vertex and index data for their
 * own format and device.
 */
#include "platform/d3dx/d3dx_mesh.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

#include "platform/system/ref_counted.h"

namespace kestravo {

namespace {

// Only these flags are accepted; any other bit makes isSupportedMeshFvf reject the format.
constexpr DWORD kSupportedFvfBits = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A run in the material-sorted triangle order; its first index is firstTriangle * 3.
struct SubsetRange {
    DWORD firstTriangle = 0;
    DWORD triangleCount = 0;
};

// Bytes per vertex: 12 for the position, plus 12 for a normal, 4 for a colour and 8 for one
// texture coordinate pair. For example, XYZ|NORMAL|TEX1 gives 12 + 12 + 8 = 32.
DWORD strideOf(DWORD fvf) {
    DWORD stride = 12;
    stride += (fvf & D3DFVF_NORMAL) != 0 ? 12 : 0;
    stride += (fvf & D3DFVF_DIFFUSE) != 0 ? 4 : 0;
    stride += (fvf & D3DFVF_TEX1) != 0 ? 8 : 0;
    return stride;
}

class Mesh final : public RefCounted<ID3DXMesh> {
  public:
    // The device reference taken here is released in the destructor; a null device still builds
    // the mesh, but DrawSubset then fails.
    Mesh(std::shared_ptr<const XMeshData> model, DWORD fvf, IDirect3DDevice9* device)
        : model_(std::move(model)), fvf_(fvf), stride_(strideOf(fvf)), device_(device) {
        if (device_ != nullptr) {
            device_->AddRef();
        }
        buildVertices();
        buildSubsets();
    }

    ~Mesh() override {
        if (device_ != nullptr) {
            device_->Release();
        }
    }

    DWORD GetNumVertices() override { return static_cast<DWORD>(model_->positions.size()); }
    DWORD GetNumFaces() override { return static_cast<DWORD>(model_->triangles.size()); }
    DWORD GetFVF() override { return fvf_; }
    const void* GetVertexData() override { return vertices_.data(); }
    DWORD GetVertexStride() override { return stride_; }

    // An out-of-range subset, or a material with no triangles, reports 0 faces, which DrawSubset
    // treats as nothing to draw.
    DWORD GetSubsetFaceCount(DWORD subset) override {
        return subset < subsets_.size() ? subsets_[subset].triangleCount : 0;
    }

    // The options are ignored. The clone rebuilds vertices and indexes from the shared model, in
    // the new format and for the given device.
    HRESULT CloneMeshFVF(DWORD /*options*/, DWORD fvf, IDirect3DDevice9* device,
                         ID3DXMesh** clone) override {
        if (clone == nullptr || !isSupportedMeshFvf(fvf)) {
            return E_FAIL;
        }
        *clone = new Mesh(model_, fvf, device);
        return S_OK;
    }

    HRESULT DrawSubset(DWORD subset) override {
        DWORD count = GetSubsetFaceCount(subset);
        if (count == 0) {
            return S_OK;
        }
        if (device_ == nullptr) {
            return E_FAIL;
        }
        // Indexes were stored in sorted triangle order, three per triangle. With materials {1, 0,
        // 1}, subset 1 starts at triangle 1, so at index 3.
        DWORD first = subsets_[subset].firstTriangle * 3;
        const void* indexes = use32BitIndexes() ? static_cast<const void*>(&indexes32_[first])
                                                : static_cast<const void*>(&indexes16_[first]);
        device_->SetFVF(fvf_);
        return device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, GetNumVertices(), count,
                                               indexes, use32BitIndexes(), vertices_.data(),
                                               stride_);
    }

  private:
    // 16-bit indexes reach only 0..65535, so a model with 65536 or more positions needs 32-bit
    // indexes.
    bool use32BitIndexes() const { return model_->positions.size() > 0xffff; }

    void buildVertices() {
        const XMeshData& model = *model_;
        vertices_.assign(model.positions.size() * stride_, 0);
        // The colour's bit pattern is copied into a float so it can be stored through the float
        // pointer; the bytes written are 0xffffffff.
        const float white = [] {
            float value;
            D3DCOLOR colour = 0xffffffff;
            std::memcpy(&value, &colour, sizeof value);
            return value;
        }();
        for (std::size_t i = 0; i < model.positions.size(); ++i) {
            float* out = reinterpret_cast<float*>(&vertices_[i * stride_]);
            *out++ = model.positions[i].x;
            *out++ = model.positions[i].y;
            *out++ = model.positions[i].z;
            if ((fvf_ & D3DFVF_NORMAL) != 0) {
                out += 3;  // stays zero: the models' normals are not read
            }
            if ((fvf_ & D3DFVF_DIFFUSE) != 0) {
                *out++ = white;
            }
            // A vertex beyond the model's texture coordinate list keeps the zeros written by
            // assign().
            if ((fvf_ & D3DFVF_TEX1) != 0 && i < model.texCoords.size()) {
                out[0] = model.texCoords[i][0];
                out[1] = model.texCoords[i][1];
            }
        }
    }

    // Triangles ordered by material (stable, so each subset keeps the file's order).
    void buildSubsets() {
        const XMeshData& model = *model_;
        std::vector<DWORD> order(model.triangles.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](DWORD a, DWORD b) {
            return model.triangleMaterials[a] < model.triangleMaterials[b];
        });
        // Sized by the material list so every material has a subset, even an empty one. A larger
        // material index grows the list below.
        subsets_.resize(model.materials.size());
        for (DWORD position = 0; position < order.size(); ++position) {
            DWORD triangle = order[position];
            DWORD material = model.triangleMaterials[triangle];
            if (material >= subsets_.size()) {
                subsets_.resize(material + 1);
            }
            SubsetRange& range = subsets_[material];
            // Sorting puts each material's triangles next to each other, so the first one met
            // gives the run's start.
            if (range.triangleCount == 0) {
                range.firstTriangle = position;
            }
            ++range.triangleCount;
            for (DWORD corner : model.triangles[triangle]) {
                indexes32_.push_back(corner);
                indexes16_.push_back(static_cast<std::uint16_t>(corner));
            }
        }
        // Both lists are filled in the loop; the one not used is dropped, so 16-bit truncation
        // only survives when no position exceeds 0xffff.
        if (use32BitIndexes()) {
            indexes16_.clear();
        } else {
            indexes32_.clear();
        }
    }

    std::shared_ptr<const XMeshData> model_;
    DWORD fvf_;
    DWORD stride_;
    IDirect3DDevice9* device_;
    std::vector<unsigned char> vertices_;
    std::vector<std::uint32_t> indexes32_;
    std::vector<std::uint16_t> indexes16_;
    std::vector<SubsetRange> subsets_;
};

}  // namespace

// A position is required; the other supported parts are optional.
bool isSupportedMeshFvf(DWORD fvf) {
    return (fvf & D3DFVF_XYZ) != 0 && (fvf & ~kSupportedFvfBits) == 0;
}

ID3DXMesh* createMesh(const XMeshData& model, DWORD fvf, IDirect3DDevice9* device) {
    if (!isSupportedMeshFvf(fvf)) {
        return nullptr;
    }
    // Copies the model into shared storage, so the caller's object may go away after this call.
    return new Mesh(std::make_shared<const XMeshData>(model), fvf, device);
}

}  // namespace kestravo
