// Writes a mesh in the text form of the .x model format ("xof 0303txt 0032").
#pragma once

#include <string>

#include "tools/resgen/mesh.h"

namespace kestravo::resgen {

std::string formatXText(const Mesh& mesh);

bool writeXText(const std::string& path, const Mesh& mesh);

}  // namespace kestravo::resgen
