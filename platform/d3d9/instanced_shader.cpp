/*
 * Reads each stage's GLSL line by line for its uniform declarations and rewrites both stages into
 * their instanced form. findShaderUniforms runs collect over both stages into one list of
 * uniforms, and returns false for any source outside the plain form. makeInstancedSources then
 * takes InstanceFields, which give each uniform its starting texel. It emits the user code, with
 * those declarations made plain globals and main renamed to kvUserMain. After it comes a new main
 * that fills the globals (vertex: from the buffer texture; fragment: from flat varyings) and then
 * calls kvUserMain.
 */
#include "platform/d3d9/instanced_shader.h"

#include <regex>
#include <sstream>

namespace kestravo {

namespace {

// The whole line must be exactly one declaration, so qualifiers, arrays, initialisers or two
// declarations on one line fail the match.
const std::regex& declarationPattern() {
    static const std::regex pattern(R"(^\s*uniform\s+(\w+)\s+(\w+)\s*;\s*$)");
    return pattern;
}

// Word boundaries keep names such as uniformScale from counting, but any line mentioning the word,
// even a comment, must then be a plain declaration.
const std::regex& uniformWord() {
    static const std::regex pattern(R"(\buniform\b)");
    return pattern;
}

// Counts occurrences that do not overlap by stepping past each match: countOf("aaa", "aa") is 1.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

bool collect(const std::string& source, bool vertex, std::vector<ShaderUniform>* uniforms) {
    // "main(" is counted apart from "void main(" so that any other name ending in it, such as
    // "domain(", rejects the source; the renaming later depends on there being exactly one main.
    if (countOf(source, "main(") != 1 || countOf(source, "void main(") != 1 ||
        source.find("gl_InstanceID") != std::string::npos) {
        return false;
    }
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        if (!std::regex_search(line, uniformWord())) {
            continue;
        }
        std::smatch match;
        if (!std::regex_match(line, match, declarationPattern())) {
            return false;
        }
        std::string type = match[1];
        std::string name = match[2];
        // Samplers pass although they hold no floats; any other type with no float count, such as
        // int or mat3, rejects the source.
        if (type != "sampler2D" && uniformFloats(type) == 0) {
            return false;
        }
        // A name used in both stages shares one entry and must have the same type in both; the
        // entry records each stage that declares it.
        ShaderUniform* known = nullptr;
        for (ShaderUniform& uniform : *uniforms) {
            if (uniform.name == name) {
                known = &uniform;
            }
        }
        if (known == nullptr) {
            uniforms->push_back({type, name});
            known = &uniforms->back();
        } else if (known->type != type) {
            return false;
        }
        (vertex ? known->inVertex : known->inFragment) = true;
    }
    return true;
}

bool isField(const std::vector<InstanceField>& fields, const std::string& name) {
    for (const InstanceField& field : fields) {
        if (field.uniform.name == name) {
            return true;
        }
    }
    return false;
}

// The source with the fields' declarations turned into plain globals and main renamed.
std::string rewriteUserSource(const std::string& source, const std::vector<InstanceField>& fields) {
    std::istringstream lines(source);
    std::ostringstream out;
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        // Only field declarations lose their uniform keyword; samplers and other declarations stay
        // as written.
        if (std::regex_match(line, match, declarationPattern()) && isField(fields, match[2])) {
            out << match[1] << ' ' << match[2] << ";\n";
            continue;
        }
        std::size_t at = line.find("void main(");
        if (at != std::string::npos) {
            // 10 is the length of "void main("; collect has already made sure there is exactly one
            // per stage.
            line.replace(at, 10, "void kvUserMain(");
        }
        out << line << '\n';
    }
    return out.str();
}

// kvBase is declared by the generated vertex main, so offsets are relative to the instance's
// record: fetch(3) gives "texelFetch(kvInstanceData, kvBase + 3)".
std::string fetch(int texel) {
    return "texelFetch(kvInstanceData, kvBase + " + std::to_string(texel) + ")";
}

std::string load(const InstanceField& field) {
    const std::string& type = field.uniform.type;
    // A mat4 is built from four consecutive texels, one per column, as GLSL's mat4(vec4, ...)
    // constructor takes them.
    if (type == "mat4") {
        return "mat4(" + fetch(field.texel) + ", " + fetch(field.texel + 1) + ", " +
               fetch(field.texel + 2) + ", " + fetch(field.texel + 3) + ")";
    }
    // Indexed by float count: a float reads .x and a vec3 reads .xyz, and a vec4 (index 4) takes
    // the whole texel.
    static const char* const SWIZZLES[] = {"", ".x", ".xy", ".xyz", ""};
    return fetch(field.texel) + SWIZZLES[uniformFloats(type)];
}

}  // namespace

int uniformFloats(const std::string& type) {
    if (type == "float") {
        return 1;
    }
    if (type == "vec2") {
        return 2;
    }
    if (type == "vec3") {
        return 3;
    }
    if (type == "vec4") {
        return 4;
    }
    if (type == "mat4") {
        return 16;
    }
    return 0;
}

int uniformTexels(const std::string& type) {
    // Every vector type takes one whole texel (a vec2 leaves two floats unused), a mat4 four, and
    // a sampler none.
    return type == "mat4" ? 4 : uniformFloats(type) > 0 ? 1 : 0;
}

bool findShaderUniforms(const std::string& vertex, const std::string& fragment,
                        std::vector<ShaderUniform>* uniforms) {
    // The vertex stage is read before the fragment stage; when the result is false, the list may
    // hold the entries collected before the failure.
    uniforms->clear();
    return collect(vertex, true, uniforms) && collect(fragment, false, uniforms);
}

void makeInstancedSources(const std::string& vertex, const std::string& fragment,
                          const std::vector<InstanceField>& fields, int recordTexels,
                          std::string* instancedVertex, std::string* instancedFragment) {
    std::ostringstream v;
    v << "uniform samplerBuffer " << INSTANCE_DATA_UNIFORM << ";\n";
    for (const InstanceField& field : fields) {
        const ShaderUniform& u = field.uniform;
        // A uniform that only the fragment stage declares still needs a vertex global, so that it
        // can be loaded there and passed on.
        if (!u.inVertex) {
            v << u.type << ' ' << u.name << ";\n";
        }
        if (u.inFragment) {
            v << "flat out " << u.type << " kvFlat_" << u.name << ";\n";
        }
    }
    v << rewriteUserSource(vertex, fields);
    // Each instance's record starts at gl_InstanceID times recordTexels: with 5 texels per record,
    // instance 2 reads from texel 10.
    v << "void main() {\n    int kvBase = gl_InstanceID * " << recordTexels << ";\n";
    for (const InstanceField& field : fields) {
        v << "    " << field.uniform.name << " = " << load(field) << ";\n";
        if (field.uniform.inFragment) {
            v << "    kvFlat_" << field.uniform.name << " = " << field.uniform.name << ";\n";
        }
    }
    v << "    kvUserMain();\n}\n";
    *instancedVertex = v.str();

    std::ostringstream f;
    for (const InstanceField& field : fields) {
        if (field.uniform.inFragment) {
            f << "flat in " << field.uniform.type << " kvFlat_" << field.uniform.name << ";\n";
        }
    }
    // The fragment globals are filled from flat varyings, so every fragment sees its instance's
    // value without interpolation.
    f << rewriteUserSource(fragment, fields);
    f << "void main() {\n";
    for (const InstanceField& field : fields) {
        if (field.uniform.inFragment) {
            f << "    " << field.uniform.name << " = kvFlat_" << field.uniform.name << ";\n";
        }
    }
    f << "    kvUserMain();\n}\n";
    *instancedFragment = f.str();
}

}  // namespace kestravo
