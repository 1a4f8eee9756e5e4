/*
 * Reads a text .x file into one XMeshData. XLexer turns the text after the 16-byte header into
 * tokens, and XParser walks the objects recursively. Each Mesh is appended to the shared output
 * with its vertices already moved by the product of the enclosing Frame matrices. Its faces are
 * split into triangle fans, and its material indexes are offset past the materials of earlier
 * meshes. Material objects met outside a Mesh are kept by name so material lists can refer to
 * them. Any error stops the whole parse and records the line of the token where it happened.
 */
#include "platform/d3dx/x_file_parser.h"

#include <cctype>
#include <charconv>
#include <map>

namespace kestravo {

namespace {

struct Token {
    // line is the line on which the token begins, used in error messages.
    enum Kind { End, Identifier, Number, String, Symbol } kind = End;
    std::string_view text;
    int line = 1;
};

// Identifiers, numbers, quoted strings and single-character symbols; blanks and comments
// (// and #) are skipped.
class XLexer {
  public:
    explicit XLexer(std::string_view text) : text_(text) {}

    Token next() {
        skipBlanksAndComments();
        Token token;
        token.line = line_;
        // At the end of the text the default End token is returned, and every later call returns
        // End again.
        if (pos_ >= text_.size()) {
            return token;
        }
        std::size_t start = pos_;
        auto c = static_cast<unsigned char>(text_[pos_]);
        // After the first character, identifiers may also contain digits, '_' and '-'.
        if (std::isalpha(c) || c == '_') {
            while (pos_ < text_.size() && isNameChar(text_[pos_])) {
                ++pos_;
            }
            token.kind = Token::Identifier;
        } else if (std::isdigit(c) || c == '-' || c == '+' || c == '.') {
            ++pos_;
            // A sign continues the number only right after an exponent letter, so "1e-5" is one
            // token while "1-5" is two, "1" and "-5".
            while (pos_ < text_.size() && isNumberChar(text_[pos_], text_[pos_ - 1])) {
                ++pos_;
            }
            token.kind = Token::Number;
        } else if (c == '"') {
            std::size_t end = text_.find('"', pos_ + 1);
            if (end == std::string_view::npos ||
                text_.substr(pos_, end - pos_).find('\n') != std::string_view::npos) {
                // Consuming the rest of the text makes the next token End.
                pos_ = text_.size();
                token.kind = Token::Symbol;  // an unterminated string: nothing parses it
                token.text = "\"";
                return token;
            }
            token.kind = Token::String;
            // The token holds the string without its quotes.
            token.text = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            return token;
        } else {
            ++pos_;
            token.kind = Token::Symbol;
        }
        token.text = text_.substr(start, pos_ - start);
        return token;
    }

    // Bytes of text not yet lexed; the token most recently returned is not included.
    std::size_t remaining() const { return text_.size() - pos_; }

  private:
    static bool isNameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    }

    static bool isNumberChar(char c, char previous) {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E') {
            return true;
        }
        return (c == '-' || c == '+') && (previous == 'e' || previous == 'E');
    }

    void skipBlanksAndComments() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '#' || text_.substr(pos_, 2) == "//") {
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else {
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

using Matrix = std::array<float, 16>;  // row by row, applied to row vectors

// With row vectors a point is multiplied as p * M, so the translation sits in elements 12 to 14.
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Under the row-vector convention, multiply(a, b) applies a first and then b.
                sum += a[row * 4 + k] * b[k * 4 + column];
            }
            out[row * 4 + column] = sum;
        }
    }
    return out;
}

D3DXVECTOR3 transformPoint(const D3DXVECTOR3& p, const Matrix& m) {
    float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    // The division is skipped when w is 0, and when it is 1, where it would change nothing.
    if (w != 0.0f && w != 1.0f) {
        return {x / w, y / w, z / w};
    }
    return {x, y, z};
}

class XParser {
  public:
    XParser(std::string_view text, XMeshData* mesh) : lexer_(text), mesh_(mesh) {}

    // text is the whole file. The lexer built in the constructor is replaced in parseFile by one
    // that starts after the header.
    bool parse(std::string_view text, std::string* error) {
        bool ok = parseFile(text);
        if (!ok && error != nullptr) {
            *error = ".x line " + std::to_string(errorLine_) + ": " + errorText_;
        }
        return ok;
    }

  private:
    bool parseFile(std::string_view text) {
        // Only bytes 0 to 3 and 8 to 11 of the header are compared; bytes 4 to 7 and 12 to 15 are
        // not checked.
        if (text.size() < 16 || text.substr(0, 4) != "xof " || text.substr(8, 4) != "txt ") {
            errorLine_ = 1;
            errorText_ = "not a text .x file";
            return false;
        }
        lexer_ = XLexer(text.substr(16));
        advance();
        while (token_.kind != Token::End) {
            if (!parseObject(kIdentity)) {
                return false;
            }
        }
        if (meshCount_ == 0) {
            return fail("the file holds no Mesh");
        }
        return true;
    }

    // One data object (or template) starting at its type name.
    bool parseObject(const Matrix& transform) {
        if (token_.kind != Token::Identifier) {
            return fail("expected an object, found " + describe());
        }
        std::string_view type = token_.text;
        advance();
        std::string name;
        // The name is optional; an unnamed Material is stored under the empty name.
        if (token_.kind == Token::Identifier) {
            name = token_.text;
            advance();
        }
        if (!expect("{")) {
            return false;
        }
        if (type == "template") {
            // Templates only describe layouts and are skipped whole.
            return skipBody();
        }
        if (type == "Frame") {
            return parseFrameBody(transform);
        }
        if (type == "Mesh") {
            return parseMeshBody(transform);
        }
        if (type == "Material") {
            XMaterial material;
            if (!parseMaterialBody(&material)) {
                return false;
            }
            // A later Material of the same name replaces the earlier one.
            namedMaterials_[name] = material;
            return true;
        }
        return skipBody();
    }

    bool parseFrameBody(const Matrix& parent) {
        constexpr int kMaxFrameDepth = 64;
        // Bounds the recursion through parseObject and parseFrameBody on deeply nested input. The
        // counter is not restored on failure, because any failure ends the parse.
        if (++frameDepth_ > kMaxFrameDepth) {
            return fail("Frames nested too deeply");
        }
        Matrix combined = parent;
        while (!isSymbol("}")) {
            if (isSymbol("{")) {
                if (!skipReference()) {
                    return false;
                }
            } else if (token_.kind == Token::Identifier && token_.text == "FrameTransformMatrix") {
                advance();
                Matrix local{};
                if (!skipName() || !expect("{") || !readFloats(local.data(), 16) ||
                    !skipSeparators() || !expect("}")) {
                    return false;
                }
                // Local first, then parent. Objects before the FrameTransformMatrix keep the
                // parent's transform and those after it use the combined one. A second matrix
                // replaces the first rather than stacking on it.
                combined = multiply(local, parent);
            } else if (!parseObject(combined)) {
                return false;
            }
        }
        advance();
        --frameDepth_;
        return true;
    }

    bool parseMeshBody(const Matrix& transform) {
        ++meshCount_;
        // Positions in the shared output where this mesh's vertices and materials begin. The
        // mesh's own indexes are offset by these.
        std::size_t firstVertex = mesh_->positions.size();
        std::size_t firstMaterial = mesh_->materials.size();

        std::size_t vertexCount = 0;
        if (!readCount(&vertexCount)) {
            return false;
        }
        for (std::size_t i = 0; i < vertexCount; ++i) {
            float p[3];
            if (!readFloats(p, 3)) {
                return false;
            }
            // Positions are stored already transformed, so the output holds one flattened mesh.
            mesh_->positions.push_back(transformPoint({p[0], p[1], p[2]}, transform));
        }
        std::vector<std::size_t> trianglesOfFace;
        std::size_t faceCount = 0;
        if (!readCount(&faceCount)) {
            return false;
        }
        for (std::size_t f = 0; f < faceCount; ++f) {
            std::size_t corners = 0;
            if (!readCount(&corners)) {
                return false;
            }
            if (corners < 3) {
                return fail("a face needs at least three corners");
            }
            std::size_t first = 0, previous = 0;
            for (std::size_t c = 0; c < corners; ++c) {
                std::size_t index = 0;
                if (!readNumber(&index)) {
                    return false;
                }
                if (index >= vertexCount) {
                    return fail("face corner " + std::to_string(index) + " is not a vertex");
                }
                index += firstVertex;
                if (c == 0) {
                    first = index;
                } else if (c >= 2) {
                    // Faces are fanned from the first corner: corners a, b, c, d give (a, b, c)
                    // and (a, c, d), so a face of n corners gives n - 2 triangles.
                    mesh_->triangles.push_back({static_cast<DWORD>(first),
                                                static_cast<DWORD>(previous),
                                                static_cast<DWORD>(index)});
                }
                previous = index;
            }
            // Recorded per face so the material list, which indexes faces, can be expanded to one
            // entry per triangle.
            trianglesOfFace.push_back(corners - 2);
        }

        bool hasMaterials = false;
        while (!isSymbol("}")) {
            if (!skipSeparators()) {
                return false;
            }
            if (isSymbol("}")) {
                break;
            }
            if (isSymbol("{")) {
                if (!skipReference()) {
                    return false;
                }
                continue;
            }
            if (token_.kind != Token::Identifier) {
                return fail("expected an object inside Mesh, found " + describe());
            }
            std::string_view type = token_.text;
            if (type == "MeshTextureCoords") {
                if (!parseTextureCoords(firstVertex, vertexCount)) {
                    return false;
                }
            } else if (type == "MeshMaterialList") {
                if (hasMaterials) {
                    return fail("a Mesh with two material lists");
                }
                hasMaterials = true;
                if (!parseMaterialList(trianglesOfFace, firstMaterial)) {
                    return false;
                }
            } else {
                // Any other object inside a Mesh is skipped along with its optional name.
                advance();
                if (!skipName() || !expect("{") || !skipBody()) {
                    return false;
                }
            }
        }
        advance();

        if (!hasMaterials) {
            // Every subset has a material: a mesh without a list gets a plain white one.
            XMaterial plain;
            plain.faceColour = {1.0f, 1.0f, 1.0f, 1.0f};
            mesh_->materials.push_back(plain);
            // Earlier meshes already have an entry for each of their triangles. The resize
            // therefore gives only this mesh's triangles the new material at index firstMaterial.
            mesh_->triangleMaterials.resize(mesh_->triangles.size(),
                                            static_cast<DWORD>(firstMaterial));
        }
        // Texture coordinates of meshes merged without them are zero.
        if (!mesh_->texCoords.empty()) {
            // Once any mesh has coordinates, every vertex gets some, keeping texCoords parallel to
            // positions.
            mesh_->texCoords.resize(mesh_->positions.size(), {0.0f, 0.0f});
        }
        return true;
    }

    bool parseTextureCoords(std::size_t firstVertex, std::size_t vertexCount) {
        advance();
        std::size_t count = 0;
        if (!skipName() || !expect("{") || !readCount(&count)) {
            return false;
        }
        if (count != vertexCount) {
            return fail("MeshTextureCoords has " + std::to_string(count) + " entries for " +
                        std::to_string(vertexCount) + " vertices");
        }
        // Pads with zeros for earlier vertices that have no coordinates. If this mesh already had
        // a MeshTextureCoords, those entries are dropped and replaced.
        mesh_->texCoords.resize(firstVertex, {0.0f, 0.0f});
        for (std::size_t i = 0; i < count; ++i) {
            std::array<float, 2> uv{};
            if (!readFloats(uv.data(), 2)) {
                return false;
            }
            mesh_->texCoords.push_back(uv);
        }
        return skipSeparators() && expect("}");
    }

    bool parseMaterialList(const std::vector<std::size_t>& trianglesOfFace,
                           std::size_t firstMaterial) {
        advance();
        std::size_t materialCount = 0, indexCount = 0;
        if (!skipName() || !expect("{") || !readCount(&materialCount) || !readCount(&indexCount)) {
            return false;
        }
        // Fewer indexes than faces are allowed, but a mesh with faces needs at least one index.
        if (indexCount > trianglesOfFace.size() || (indexCount == 0 && !trianglesOfFace.empty())) {
            return fail("the material list has " + std::to_string(indexCount) +
                        " face indexes for " + std::to_string(trianglesOfFace.size()) + " faces");
        }
        DWORD material = 0;
        for (std::size_t f = 0; f < trianglesOfFace.size(); ++f) {
            if (f < indexCount) {
                std::size_t index = 0;
                if (!readNumber(&index)) {
                    return false;
                }
                if (index >= materialCount) {
                    return fail("face material " + std::to_string(index) + " is not in the list");
                }
                // Material indexes are local to the list and are offset past the materials of
                // earlier meshes.
                material = static_cast<DWORD>(firstMaterial + index);
            }
            // Faces beyond the listed ones keep the last material.
            mesh_->triangleMaterials.insert(mesh_->triangleMaterials.end(), trianglesOfFace[f],
                                            material);
        }
        std::size_t found = 0;
        while (true) {
            if (!skipSeparators()) {
                return false;
            }
            if (isSymbol("}")) {
                break;
            }
            XMaterial parsed;
            if (isSymbol("{")) {
                advance();
                // A reference must name a Material parsed earlier outside any Mesh; its values are
                // copied.
                auto named = namedMaterials_.find(std::string(token_.text));
                if (token_.kind != Token::Identifier || named == namedMaterials_.end()) {
                    return fail("no Material named " + describe());
                }
                parsed = named->second;
                advance();
                if (!expect("}")) {
                    return false;
                }
            } else if (token_.kind == Token::Identifier && token_.text == "Material") {
                advance();
                std::string name;
                if (token_.kind == Token::Identifier) {
                    name = token_.text;
                    advance();
                }
                if (!expect("{") || !parseMaterialBody(&parsed)) {
                    return false;
                }
            } else {
                return fail("expected a Material, found " + describe());
            }
            // Checked before pushing, so no more than materialCount materials are added.
            if (found == materialCount) {
                return fail("more materials than the list's count");
            }
            mesh_->materials.push_back(parsed);
            ++found;
        }
        advance();
        if (found != materialCount) {
            return fail("the material list names " + std::to_string(materialCount) +
                        " materials but holds " + std::to_string(found));
        }
        return true;
    }

    bool parseMaterialBody(XMaterial* material) {
        float values[11];
        if (!readFloats(values, 11)) {
            return false;
        }
        material->faceColour = {values[0], values[1], values[2], values[3]};
        material->power = values[4];
        // Specular and emissive alpha are set to 0, since only three values are read for each.
        material->specular = {values[5], values[6], values[7], 0.0f};
        material->emissive = {values[8], values[9], values[10], 0.0f};
        while (true) {
            if (!skipSeparators()) {
                return false;
            }
            if (isSymbol("}")) {
                advance();
                return true;
            }
            if (token_.kind != Token::Identifier) {
                return fail("expected an object inside Material, found " + describe());
            }
            // Both spellings are accepted; a second texture name replaces the first.
            bool isTexture = token_.text == "TextureFilename" || token_.text == "TextureFileName";
            advance();
            if (!skipName() || !expect("{")) {
                return false;
            }
            if (!isTexture) {
                if (!skipBody()) {
                    return false;
                }
                continue;
            }
            if (token_.kind != Token::String) {
                return fail("expected the texture's file name, found " + describe());
            }
            material->hasTexture = true;
            material->textureFilename = token_.text;
            advance();
            if (!skipSeparators() || !expect("}")) {
                return false;
            }
        }
    }

    // Reads a non-negative whole number. It can never exceed what the rest of the file could
    // hold, so a corrupt count does not lead to a huge allocation.
    bool readCount(std::size_t* count) {
        if (!readNumber(count)) {
            return false;
        }
        // Each entry takes at least one byte of text, so a count above what remains cannot be met.
        // The +1 leaves room for the token already read ahead of the lexer.
        if (*count > lexer_.remaining() + 1) {
            return fail("the count " + std::to_string(*count) + " runs past the end of the file");
        }
        return true;
    }

    bool readNumber(std::size_t* number) {
        if (!skipSeparators()) {
            return false;
        }
        std::size_t value = 0;
        // from_chars into an unsigned type rejects a sign and stops at a dot, so the checks below
        // refuse both "-1" and "3.0".
        auto [end, status] =
            std::from_chars(token_.text.data(), token_.text.data() + token_.text.size(), value);
        if (token_.kind != Token::Number || status != std::errc() ||
            end != token_.text.data() + token_.text.size()) {
            return fail("expected a whole number, found " + describe());
        }
        *number = value;
        advance();
        return true;
    }

    bool readFloats(float* values, int count) {
        for (int i = 0; i < count; ++i) {
            if (!skipSeparators()) {
                return false;
            }
            std::string_view text = token_.text;
            // from_chars does not accept a leading '+', so it is removed here; it handles a
            // leading '-' itself.
            if (!text.empty() && text.front() == '+') {
                text.remove_prefix(1);
            }
            auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), values[i]);
            if (token_.kind != Token::Number || status != std::errc() ||
                end != text.data() + text.size()) {
                return fail("expected a number, found " + describe());
            }
            advance();
        }
        return true;
    }

    // Values are ended by ';' and listed with ','; counts say how many values come, so the
    // separators are only skipped.
    bool skipSeparators() {
        // No reader checks separators, so a value may be followed by any run of ';' and ',' or by
        // none.
        while (isSymbol(";") || isSymbol(",")) {
            advance();
        }
        // Every reader passes through here, so running out of text anywhere is reported as an
        // error.
        if (token_.kind == Token::End) {
            return fail("the file ends inside an object");
        }
        return true;
    }

    bool skipName() {
        if (token_.kind == Token::Identifier) {
            advance();
        }
        return true;
    }

    // A reference to a named object: { name } (or { name GUID }).
    bool skipReference() {
        // On entry the current token is the '{', and skipBody expects it to be consumed already.
        advance();
        return skipBody();
    }

    // Skips to the '}' that closes the current object.
    bool skipBody() {
        // Starts inside one open brace, counts nested braces, and ends after consuming the
        // matching '}'.
        int depth = 1;
        while (depth > 0) {
            if (token_.kind == Token::End) {
                return fail("the file ends inside an object");
            }
            depth += isSymbol("{") ? 1 : isSymbol("}") ? -1 : 0;
            advance();
        }
        return true;
    }

    bool isSymbol(std::string_view symbol) const {
        return token_.kind == Token::Symbol && token_.text == symbol;
    }

    bool expect(std::string_view symbol) {
        if (!isSymbol(symbol)) {
            return fail("expected '" + std::string(symbol) + "', found " + describe());
        }
        advance();
        return true;
    }

    std::string describe() const {
        return token_.kind == Token::End ? "the end of the file"
                                         : "'" + std::string(token_.text) + "'";
    }

    void advance() { token_ = lexer_.next(); }

    bool fail(std::string text) {
        // Uses the line of the current token, where the parse stopped.
        errorLine_ = token_.line;
        errorText_ = std::move(text);
        return false;
    }

    XLexer lexer_;
    XMeshData* mesh_;
    Token token_;
    int meshCount_ = 0;
    int frameDepth_ = 0;
    // Filled from Material objects parsed through parseObject, at the top level or inside Frames.
    std::map<std::string, XMaterial> namedMaterials_;
    int errorLine_ = 0;
    std::string errorText_;
};

}  // namespace

bool parseXFile(std::string_view text, XMeshData* mesh, std::string* error) {
    *mesh = XMeshData();
    XParser parser(text, mesh);
    return parser.parse(text, error);
}

}  // namespace kestravo
