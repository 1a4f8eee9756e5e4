/*
 * Builds the whole .x text in one string and then writes it out. The string holds the header, the
 * vertex positions, the triangles as three-index faces, the texture coordinates, and a material
 * list with one index per triangle followed by a block for each material. Lists put ',' between
 * items and ';' after the last. Numbers are always printed the same way, so identical meshes give
 * identical files.
 */
#include "tools/resgen/x_text_file.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace kestravo::resgen {

namespace {

// Six decimals, and never "-0.000000", so equal meshes give equal bytes.
std::string number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", static_cast<double>(v));
    std::string text = buffer;
    if (text == "-0.000000") {
        text = "0.000000";
    }
    return text;
}

// Closes a list item: ',' between items, ';' after the last.
const char* itemEnd(size_t index, size_t count) {
    return index + 1 < count ? "," : ";";
}

}  // namespace

std::string formatXText(const Mesh& mesh) {
    std::string out = "xof 0303txt 0032\n\n";
    out += "Mesh " + mesh.name + " {\n";

    // Each list is preceded by its count, and the triangle indices point into this position list
    // by order.
    out += " " + std::to_string(mesh.positions.size()) + ";\n";
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3& p = mesh.positions[i];
        out += " " + number(p.x) + ";" + number(p.y) + ";" + number(p.z) + ";" +
               itemEnd(i, mesh.positions.size()) + "\n";
    }

    out += " " + std::to_string(mesh.triangles.size()) + ";\n";
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& t = mesh.triangles[i];
        out += " 3;" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," +
               std::to_string(t[2]) + ";" + itemEnd(i, mesh.triangles.size()) + "\n";
    }

    out += "\n MeshTextureCoords {\n";
    out += "  " + std::to_string(mesh.uvs.size()) + ";\n";
    for (size_t i = 0; i < mesh.uvs.size(); ++i) {
        out += "  " + number(mesh.uvs[i][0]) + ";" + number(mesh.uvs[i][1]) + ";" +
               itemEnd(i, mesh.uvs.size()) + "\n";
    }
    out += " }\n";

    out += "\n MeshMaterialList {\n";
    out += "  " + std::to_string(mesh.materials.size()) + ";\n";
    // The second count is the number of per-triangle entries; each entry indexes mesh.materials by
    // position.
    out += "  " + std::to_string(mesh.triangleMaterials.size()) + ";\n";
    for (size_t i = 0; i < mesh.triangleMaterials.size(); ++i) {
        out += "  " + std::to_string(mesh.triangleMaterials[i]) +
               itemEnd(i, mesh.triangleMaterials.size()) + "\n";
    }
    for (const MeshMaterial& material : mesh.materials) {
        out += "\n  Material " + material.name + " {\n";
        out += "   " + number(material.diffuse[0]) + ";" + number(material.diffuse[1]) + ";" +
               number(material.diffuse[2]) + ";" + number(material.diffuse[3]) + ";;\n";
        // Power, specular colour and emissive colour are always zero, so only the diffuse RGBA and
        // the optional texture differ between materials.
        out += "   " + number(0.0f) + ";\n";
        out += "   0.000000;0.000000;0.000000;;\n";
        out += "   0.000000;0.000000;0.000000;;\n";
        if (material.textureFile) {
            out += "   TextureFilename {\n    \"" + *material.textureFile + "\";\n   }\n";
        }
        out += "  }\n";
    }
    out += " }\n";
    out += "}\n";
    return out;
}

bool writeXText(const std::string& path, const Mesh& mesh) {
    // Binary mode stops newline translation, so the file's bytes match the string. The stream
    // state after the write reports a failure to open or to write.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << formatXText(mesh);
    return static_cast<bool>(file);
}

}  // namespace kestravo::resgen
