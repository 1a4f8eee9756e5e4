/*
 * Tests the text .x mesh loader by feeding it in-memory files through loadMeshFromXInMemory and
 * checking what it returns: vertices, faces, materials, subsets, frame transforms, cloning, and
 * errors for malformed files. LoadedMesh holds the mesh and material buffer one load fills, and
 * load wraps the loader call. A RecordingDevice records the draw calls the loaded mesh makes, so
 * the tests can read back the triangle indices each DrawSubset sends. Malformed files must fail
 * with E_FAIL, leave every output empty or zero, and report an error that begins with the .x line
 * prefix.
 */
#include "platform/d3dx/x_mesh_loader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/d3d9/recording_device.h"

namespace kestravo {
namespace {

// A flat square of two quads (four triangles), textured, with three materials of which only
// the second is used; the style of the city map.
constexpr const char* kSquare = R"(xof 0303txt 0032
template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}

Mesh square {
 6;
 -1.0;0.0;-1.0;,
 0.0;0.0;-1.0;,
 1.0;0.0;-1.0;,
 -1.0;0.0;1.0;,
 0.0;0.0;1.0;,
 1.0;0.0;1.0;;
 2;
 4;0,1,4,3;,
 4;1,2,5,4;;
 MeshNormals {
  1;
  0.0;1.0;0.0;;
  2;
  4;0,0,0,0;,
  4;0,0,0,0;;
 }
 MeshTextureCoords {
  6;
  0.0;0.0;, 0.5;0.0;, 1.0;0.0;, 0.0;1.0;, 0.5;1.0;, 1.0;1.0;;
 }
 MeshMaterialList {
  3;
  2;
  1,
  1;;
  Material vell1 {
   0.5;0.6;0.7;1.0;;
   12.0;
   0.1;0.2;0.3;;
   0.0;0.0;0.4;;
   TextureFilename {
    "velltexture.png";
   }
  }
  Material map {
   1.0;1.0;1.0;1.0;;
   0.0;
   0.0;0.0;0.0;;
   0.0;0.0;0.0;;
  }
  Material sky {
   0.0;0.0;0.0;1.0;;
   0.0;
   0.0;0.0;0.0;;
   0.0;0.0;0.0;;
  }
 }
}
)";

// Owns the mesh and material buffer that one load hands out and releases both when it goes out of
// scope, including when an ASSERT returns early.
struct LoadedMesh {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD materialCount = 0;
    ~LoadedMesh() {
        safeRelease(mesh);
        safeRelease(materials);
    }
    // Reads the buffer as an array of D3DXMATERIAL without a bounds check, so i must be below
    // materialCount; the tests check that count before calling this.
    const D3DXMATERIAL& material(DWORD i) {
        return static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer())[i];
    }
    // Steps through the vertex data by the mesh's own stride. With a stride of 20, vertex 4 starts
    // at byte 80; floats 0 to 2 are its position and floats 3 and 4 its texture coordinates.
    const float* vertex(DWORD i) {
        return reinterpret_cast<const float*>(
            static_cast<const unsigned char*>(mesh->GetVertexData()) + i * mesh->GetVertexStride());
    }
};

// Passes the text's size, so the loader does not depend on a terminating zero; error may be left
// null by tests that ignore the message.
HRESULT load(const std::string& text, IDirect3DDevice9* device, LoadedMesh* out,
             std::string* error = nullptr) {
    return loadMeshFromXInMemory(text.data(), text.size(), device, &out->materials,
                                 &out->materialCount, &out->mesh, error);
}

TEST(XMeshLoader, LoadsVerticesFacesAndMaterials) {
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    LoadedMesh loaded;
    std::string error;
    ASSERT_EQ(load(kSquare, &device, &loaded, &error), S_OK) << error;
    ID3DXMesh* mesh = loaded.mesh;
    EXPECT_EQ(mesh->GetNumVertices(), 6u);
    EXPECT_EQ(mesh->GetNumFaces(), 4u);
    EXPECT_EQ(mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_TEX1);
    // 20 bytes: three position floats and two texture-coordinate floats, at 4 bytes each.
    EXPECT_EQ(mesh->GetVertexStride(), 20u);
    // Vertex 4 of kSquare is (0, 0, 1), with texture coordinates (0.5, 1.0).
    const float* v4 = loaded.vertex(4);
    EXPECT_EQ(v4[0], 0.0f);
    EXPECT_EQ(v4[2], 1.0f);
    EXPECT_EQ(v4[3], 0.5f);
    EXPECT_EQ(v4[4], 1.0f);

    ASSERT_EQ(loaded.materialCount, 3u);
    EXPECT_GE(loaded.materials->GetBufferSize(), 3 * sizeof(D3DXMATERIAL));
    const D3DXMATERIAL& vell = loaded.material(0);
    EXPECT_EQ(vell.MatD3D.Diffuse.g, 0.6f);
    EXPECT_EQ(vell.MatD3D.Power, 12.0f);
    EXPECT_EQ(vell.MatD3D.Specular.b, 0.3f);
    EXPECT_EQ(vell.MatD3D.Emissive.b, 0.4f);
    ASSERT_NE(vell.pTextureFilename, nullptr);
    EXPECT_STREQ(vell.pTextureFilename, "velltexture.png");
    // The material "map" has no TextureFilename block, so its file name pointer stays null.
    EXPECT_EQ(loaded.material(1).pTextureFilename, nullptr);
    EXPECT_EQ(loaded.material(2).MatD3D.Diffuse.a, 1.0f);

    // Both quads use material 1 and each becomes two triangles, so subset 1 holds all 4 faces and
    // subsets 0 and 2 hold none.
    EXPECT_EQ(mesh->GetSubsetFaceCount(0), 0u);
    EXPECT_EQ(mesh->GetSubsetFaceCount(1), 4u);
    EXPECT_EQ(mesh->GetSubsetFaceCount(2), 0u);
}

TEST(XMeshLoader, DrawsOnlyTheSubsetsTriangles) {
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    LoadedMesh loaded;
    ASSERT_EQ(load(kSquare, &device, &loaded), S_OK);
    // Drawing an empty subset, or one past the material count such as 7, still succeeds but must
    // issue no draw call.
    EXPECT_EQ(loaded.mesh->DrawSubset(0), S_OK);
    EXPECT_EQ(loaded.mesh->DrawSubset(2), S_OK);
    EXPECT_EQ(loaded.mesh->DrawSubset(7), S_OK);
    EXPECT_EQ(device.countCalls("DrawIndexedPrimitiveUP"), 0);

    EXPECT_EQ(loaded.mesh->DrawSubset(1), S_OK);
    const std::vector<const RecordedCall*> draws = device.callsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 1u);
    // Arguments: type, first vertex, vertex count, primitive count, 32-bit indexes, stride.
    const RecordedCall& draw = *draws[0];
    EXPECT_EQ(draw.args[0], static_cast<double>(D3DPT_TRIANGLELIST));
    // args[3] is the primitive count (4 triangles); args[2] is the vertex count, which covers all
    // 6 vertices rather than only those the subset uses.
    EXPECT_EQ(draw.args[3], 4.0);
    EXPECT_EQ(draw.args[2], 6.0);
    EXPECT_EQ(draw.stride, 20u);
    // Quads become fans around their first corner.
    EXPECT_EQ(draw.indices, (std::vector<std::uint32_t>{0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}));
    // The draw also leaves the device set to the mesh's vertex format.
    EXPECT_EQ(device.fvf(), D3DFVF_XYZ | D3DFVF_TEX1);
}

// Triangles of two materials in a Frame with a transform; one material is a reference to a
// top-level Material, and the material list covers only the first two faces.
constexpr const char* kFramed = R"(xof 0303txt 0032
// comment
Material red {
 1.0;0.0;0.0;1.0;;
 0.0;
 0.0;0.0;0.0;;
 0.0;0.0;0.0;;
}
Frame root {
 FrameTransformMatrix {
  2.0,0.0,0.0,0.0,0.0,2.0,0.0,0.0,0.0,0.0,2.0,0.0,10.0,0.0,0.0,1.0;;
 }
 Frame inner {
  Mesh {
   4;
   0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;;
   3;
   3;0,1,2;,
   3;1,3,2;,
   3;0,3,2;;
   MeshMaterialList {
    2;
    2;
    1,
    0;;
    { red }
    Material {
     0.0;1.0;0.0;1.0;;
     0.0;
     0.0;0.0;0.0;;
     0.0;0.0;0.0;;
    }
   }
  }
 }
}
)";

// In kFramed, face 0 gets material 1 and face 1 gets material 0. Face 2 has no entry of its own
// and takes the last listed index, 0.
TEST(XMeshLoader, SortsTrianglesByMaterialAndAppliesFrameTransforms) {
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    LoadedMesh loaded;
    std::string error;
    ASSERT_EQ(load(kFramed, &device, &loaded, &error), S_OK) << error;
    EXPECT_EQ(loaded.mesh->GetFVF(), D3DFVF_XYZ);
    ASSERT_EQ(loaded.materialCount, 2u);
    EXPECT_EQ(loaded.material(0).MatD3D.Diffuse.r, 1.0f);
    EXPECT_EQ(loaded.material(1).MatD3D.Diffuse.g, 1.0f);
    // Face 0 has material 1; faces 1 and 2 material 0 (the last listed one carries on).
    EXPECT_EQ(loaded.mesh->GetSubsetFaceCount(0), 2u);
    EXPECT_EQ(loaded.mesh->GetSubsetFaceCount(1), 1u);
    loaded.mesh->DrawSubset(0);
    loaded.mesh->DrawSubset(1);
    const std::vector<const RecordedCall*> draws = device.callsNamed("DrawIndexedPrimitiveUP");
    ASSERT_EQ(draws.size(), 2u);
    // Subset 0 keeps its faces in file order: face 1 (1,3,2), then face 2 (0,3,2).
    EXPECT_EQ(draws[0]->indices, (std::vector<std::uint32_t>{1, 3, 2, 0, 3, 2}));
    EXPECT_EQ(draws[1]->indices, (std::vector<std::uint32_t>{0, 1, 2}));

    const float* v3 = loaded.vertex(3);  // (1, 1, 0) scaled by 2 and moved 10 along x
    EXPECT_EQ(v3[0], 12.0f);
    EXPECT_EQ(v3[1], 2.0f);
}

TEST(XMeshLoader, ClonesIntoOtherFormats) {
    RecordingDevice device{D3DPRESENT_PARAMETERS{}};
    LoadedMesh loaded;
    ASSERT_EQ(load(kFramed, &device, &loaded), S_OK);
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(
        loaded.mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_TEX1, &device, &clone),
        S_OK);
    // Cloning adds texture coordinates to a mesh that has none, and the stride grows to 20.
    EXPECT_EQ(clone->GetFVF(), D3DFVF_XYZ | D3DFVF_TEX1);
    EXPECT_EQ(clone->GetVertexStride(), 20u);
    EXPECT_EQ(clone->GetNumFaces(), 3u);
    EXPECT_EQ(clone->GetSubsetFaceCount(0), 2u);
    // 3 * 20 = 60 bytes is the start of vertex 3 in the clone's 20-byte layout.
    const float* v3 = reinterpret_cast<const float*>(
        static_cast<const unsigned char*>(clone->GetVertexData()) + 3 * 20);
    EXPECT_EQ(v3[0], 12.0f);
    EXPECT_EQ(v3[3], 0.0f);  // no coordinates in the file
    safeRelease(clone);

    ASSERT_EQ(
        loaded.mesh->CloneMeshFVF(0, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, &device, &clone),
        S_OK);
    // 28 bytes: a 12-byte position, a 12-byte normal and a 4-byte diffuse colour.
    EXPECT_EQ(clone->GetVertexStride(), 28u);
    safeRelease(clone);
    // A pre-transformed XYZRHW format is refused with E_FAIL.
    EXPECT_EQ(loaded.mesh->CloneMeshFVF(0, D3DFVF_XYZRHW, &device, &clone), E_FAIL);
}

// what names the case in the trace; message is a piece of text the loader's error must contain.
struct BrokenModel {
    const char* what;
    std::string text;
    const char* message;
};

// Replaces the first occurrence of from in kSquare. If from is not there, EXPECT_NE reports it and
// replace then throws std::out_of_range, because npos is past the string's size.
std::string squareWith(const std::string& from, const std::string& to) {
    std::string text = kSquare;
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Used to open 100 Frames without closing any, which is deeper than the loader accepts.
std::string repeated(const std::string& part, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += part;
    }
    return text;
}

TEST(XMeshLoader, MalformedFilesFailCleanly) {
    // The huge vertex count fits in 32 bits, so it is the missing data that fails it; the negative
    // face count is refused for not being a whole number.
    const BrokenModel broken[] = {
        {"empty", "", "not a text .x file"},
        {"binary", "xof 0303bin 0032", "not a text .x file"},
        {"no mesh", "xof 0303txt 0032\nFrame f { }\n", "no Mesh"},
        {"truncated", std::string(kSquare).substr(0, 300), "ends inside an object"},
        {"cut in the materials", std::string(kSquare).substr(0, std::strlen(kSquare) - 80),
         "expected a Material"},
        {"corner out of range", squareWith("4;1,2,5,4;;", "4;1,2,6,4;;"), "not a vertex"},
        {"face of two corners", squareWith("4;1,2,5,4;;", "2;1,2;;"), "three corners"},
        {"letters for a number", squareWith("0.5;0.0;, 1.0", "0.5;x;, 1.0"), "expected a number"},
        {"huge vertex count", squareWith(" 6;\n -1.0", " 4000000000;\n -1.0"), "runs past the end"},
        {"negative face count", squareWith(" 2;\n 4;0", " -2;\n 4;0"), "whole number"},
        {"texture coordinates short", squareWith("  6;\n  0.0;0.0;,", "  5;\n  0.0;0.0;,"),
         "MeshTextureCoords has 5"},
        {"material index out of range", squareWith("  1,\n  1;;", "  1,\n  3;;"),
         "not in the list"},
        {"more face indexes than faces", squareWith("  2;\n  1,\n", "  3;\n  1,\n"),
         "3 face indexes for 2 faces"},
        {"missing material", squareWith("  3;\n  2;\n", "  4;\n  2;\n"), "holds 3"},
        {"unknown material reference",
         squareWith("  Material map {", "  { nothing }\n Material map {"), "no Material named"},
        {"unterminated string", squareWith("\"velltexture.png\";", "\"velltexture.png;"),
         "texture's file name"},
        {"deep frames", "xof 0303txt 0032\n" + repeated("Frame {", 100), "nested too deeply"},
    };
    for (const BrokenModel& model : broken) {
        SCOPED_TRACE(model.what);
        RecordingDevice device{D3DPRESENT_PARAMETERS{}};
        LoadedMesh loaded;
        // Starts at a nonzero count so the test shows that a failed load resets it to 0 instead of
        // leaving it as it was.
        loaded.materialCount = 9;
        std::string error;
        EXPECT_EQ(load(model.text, &device, &loaded, &error), E_FAIL);
        EXPECT_EQ(loaded.mesh, nullptr);
        EXPECT_EQ(loaded.materials, nullptr);
        EXPECT_EQ(loaded.materialCount, 0u);
        EXPECT_NE(error.find(model.message), std::string::npos) << error;
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with ".x line ".
        EXPECT_EQ(error.rfind(".x line ", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace kestravo
