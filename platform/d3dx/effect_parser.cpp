/*
 * Reads a text effect into an EffectDescription. Such an effect holds typed parameters with
 * optional float defaults, samplers that bind a texture parameter and sampler states, raw named
 * glsl blocks, and techniques whose passes carry render states and shader sources. A Lexer cuts
 * the text into tokens and the Parser reads them with one token of lookahead. Each parse method
 * starts on its keyword and stops on the token after its construct. Names must be defined before
 * use: a sampler's texture must be an earlier parameter, and a pass's shader must be an earlier
 * glsl block. The first error stops parsing and records the current token's line with a message.
 */
#include "platform/d3dx/effect_parser.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>

namespace kestravo {

// Number of floats a default of this type holds; 0 for textures, which parseDefaults uses to
// refuse a default.
int floatCountOf(EffectParameterType type) {
    switch (type) {
        case EffectParameterType::Float:
            return 1;
        case EffectParameterType::Float2:
            return 2;
        case EffectParameterType::Float3:
            return 3;
        case EffectParameterType::Float4:
            return 4;
        case EffectParameterType::Float4x4:
            return 16;
        case EffectParameterType::Texture:
            return 0;
    }
    return 0;
}

namespace {

// Compares case-insensitively; converting to unsigned char keeps toupper defined for bytes above
// 127.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A word an effect may write for a state value, and the D3D value it stands for.
struct NamedValue {
    const char* name;
    DWORD value;
};

// The words each kind of state value may be written with.
constexpr NamedValue kBooleans[] = {{"FALSE", 0}, {"TRUE", 1}};
constexpr NamedValue kBlends[] = {
    {"ZERO", D3DBLEND_ZERO},
    {"ONE", D3DBLEND_ONE},
    {"SRCCOLOR", D3DBLEND_SRCCOLOR},
    {"INVSRCCOLOR", D3DBLEND_INVSRCCOLOR},
    {"SRCALPHA", D3DBLEND_SRCALPHA},
    {"INVSRCALPHA", D3DBLEND_INVSRCALPHA},
    {"DESTALPHA", D3DBLEND_DESTALPHA},
    {"INVDESTALPHA", D3DBLEND_INVDESTALPHA},
    {"DESTCOLOR", D3DBLEND_DESTCOLOR},
    {"INVDESTCOLOR", D3DBLEND_INVDESTCOLOR},
    {"BLENDFACTOR", D3DBLEND_BLENDFACTOR},
    {"INVBLENDFACTOR", D3DBLEND_INVBLENDFACTOR},
};
constexpr NamedValue kBlendOps[] = {
    {"ADD", D3DBLENDOP_ADD},
    {"SUBTRACT", D3DBLENDOP_SUBTRACT},
    {"REVSUBTRACT", D3DBLENDOP_REVSUBTRACT},
    {"MIN", D3DBLENDOP_MIN},
    {"MAX", D3DBLENDOP_MAX},
};
constexpr NamedValue kCullModes[] = {
    {"NONE", D3DCULL_NONE}, {"CW", D3DCULL_CW}, {"CCW", D3DCULL_CCW}};
constexpr NamedValue kComparisons[] = {
    {"NEVER", D3DCMP_NEVER},
    {"LESS", D3DCMP_LESS},
    {"EQUAL", D3DCMP_EQUAL},
    {"LESSEQUAL", D3DCMP_LESSEQUAL},
    {"GREATER", D3DCMP_GREATER},
    {"NOTEQUAL", D3DCMP_NOTEQUAL},
    {"GREATEREQUAL", D3DCMP_GREATEREQUAL},
    {"ALWAYS", D3DCMP_ALWAYS},
};
constexpr NamedValue kAddresses[] = {
    {"WRAP", D3DTADDRESS_WRAP}, {"MIRROR", D3DTADDRESS_MIRROR}, {"CLAMP", D3DTADDRESS_CLAMP}};
constexpr NamedValue kFilters[] = {
    {"NONE", D3DTEXF_NONE}, {"POINT", D3DTEXF_POINT}, {"LINEAR", D3DTEXF_LINEAR}};

// Chooses which word table takeStateValue checks; Integer values are parsed as numbers instead.
enum class ValueKind { Boolean, Blend, BlendOp, Cull, Comparison, Integer, Address, Filter };

// One table entry for a state written in an effect. The state enum is held as a DWORD so that
// render and sampler states share this type; callers cast it back when storing.
struct StateName {
    const char* name;
    DWORD state;
    ValueKind kind;
};

// Looked up case-insensitively, so ZEnable and zenable both match. ALPHAREF and BLENDFACTOR take
// numbers such as 0x80.
constexpr StateName kRenderStates[] = {
    {"ZENABLE", D3DRS_ZENABLE, ValueKind::Boolean},
    {"ZWRITEENABLE", D3DRS_ZWRITEENABLE, ValueKind::Boolean},
    {"ZFUNC", D3DRS_ZFUNC, ValueKind::Comparison},
    {"ALPHATESTENABLE", D3DRS_ALPHATESTENABLE, ValueKind::Boolean},
    {"ALPHAREF", D3DRS_ALPHAREF, ValueKind::Integer},
    {"ALPHAFUNC", D3DRS_ALPHAFUNC, ValueKind::Comparison},
    {"ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE, ValueKind::Boolean},
    {"SRCBLEND", D3DRS_SRCBLEND, ValueKind::Blend},
    {"DESTBLEND", D3DRS_DESTBLEND, ValueKind::Blend},
    {"BLENDOP", D3DRS_BLENDOP, ValueKind::BlendOp},
    {"BLENDFACTOR", D3DRS_BLENDFACTOR, ValueKind::Integer},
    {"CULLMODE", D3DRS_CULLMODE, ValueKind::Cull},
    {"LIGHTING", D3DRS_LIGHTING, ValueKind::Boolean},
    {"DITHERENABLE", D3DRS_DITHERENABLE, ValueKind::Boolean},
    {"SPECULARENABLE", D3DRS_SPECULARENABLE, ValueKind::Boolean},
    {"FOGENABLE", D3DRS_FOGENABLE, ValueKind::Boolean},
};

// Used only inside sampler blocks; the sampler's TEXTURE entry is handled separately by
// parseSampler.
constexpr StateName kSamplerStates[] = {
    {"ADDRESSU", D3DSAMP_ADDRESSU, ValueKind::Address},
    {"ADDRESSV", D3DSAMP_ADDRESSV, ValueKind::Address},
    {"MAGFILTER", D3DSAMP_MAGFILTER, ValueKind::Filter},
    {"MINFILTER", D3DSAMP_MINFILTER, ValueKind::Filter},
    {"MIPFILTER", D3DSAMP_MIPFILTER, ValueKind::Filter},
};

// Linear search; returns the first entry whose name matches, or nullptr for an unknown state.
template <std::size_t N>
const StateName* findState(const StateName (&table)[N], std::string_view name) {
    for (const StateName& entry : table) {
        if (equalsIgnoringCase(entry.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

// Returns an optional because valid values can be 0 (FALSE is 0), so no value could mark failure.
template <std::size_t N>
std::optional<DWORD> findWord(const NamedValue (&table)[N], std::string_view word) {
    for (const NamedValue& entry : table) {
        if (equalsIgnoringCase(entry.name, word)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// text views the effect text, which must outlive the token; line is where the token starts. A
// default Token is End.
struct Token {
    enum Kind { End, Identifier, Number, Symbol, Invalid } kind = End;
    std::string_view text;
    int line = 1;
};

// Splits the file into identifiers, numbers and the symbols { } = ; , skipping blanks and
// comments. GLSL blocks are taken out whole with rawBlock().
class Lexer {
  public:
    // Holds only a view, so the text must stay alive while the lexer and its tokens are used.
    explicit Lexer(std::string_view text) : text_(text) {}

    // At the end of the text this returns an End token with empty text, however often it is
    // called.
    Token next() {
        skipBlanksAndComments();
        Token token;
        token.line = line_;
        if (pos_ >= text_.size()) {
            return token;
        }
        std::size_t start = pos_;
        char c = text_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (pos_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
                ++pos_;
            }
            token.kind = Token::Identifier;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' ||
                   c == '.') {
            // A number may start with a sign or a dot, and lexing is loose: "1abc" or a lone "-"
            // becomes a Number token, which takeFloat or parseInteger later rejects.
            ++pos_;
            while (pos_ < text_.size() && isNumberChar(text_[pos_], text_[pos_ - 1])) {
                ++pos_;
            }
            token.kind = Token::Number;
        } else if (c == '{' || c == '}' || c == '=' || c == ';' || c == ',') {
            ++pos_;
            token.kind = Token::Symbol;
        } else {
            // Any other character becomes a one-character Invalid token, which the parser then
            // reports as unexpected.
            ++pos_;
            token.kind = Token::Invalid;
        }
        token.text = text_.substr(start, pos_ - start);
        return token;
    }

    // The lines after the current one up to a line that reads `endglsl`, which is consumed.
    // firstLine receives the number of the block's first line.
    bool rawBlock(std::string_view* block, int* firstLine) {
        // Skips the rest of the current line; the caller has checked it holds nothing but blanks
        // or a comment.
        std::size_t endOfLine = text_.find('\n', pos_);
        if (endOfLine == std::string_view::npos) {
            return false;
        }
        pos_ = endOfLine + 1;
        ++line_;
        *firstLine = line_;
        std::size_t start = pos_;
        while (pos_ < text_.size()) {
            std::size_t lineEnd = text_.find('\n', pos_);
            if (lineEnd == std::string_view::npos) {
                lineEnd = text_.size();
            }
            // Surrounding blanks are trimmed, so an indented endglsl still ends the block.
            if (trim(text_.substr(pos_, lineEnd - pos_)) == "endglsl") {
                *block = text_.substr(start, pos_ - start);
                // Stops before the endglsl line's newline, so skipBlanksAndComments counts it and
                // line_ stays right.
                pos_ = lineEnd;
                return true;
            }
            // The last line may lack a newline; then pos_ stops at the end and the loop exits.
            pos_ = lineEnd < text_.size() ? lineEnd + 1 : lineEnd;
            ++line_;
        }
        return false;
    }

    // True when only blanks or a comment follow on the current line.
    bool restOfLineIsEmpty() {
        std::size_t p = pos_;
        while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t' || text_[p] == '\r')) {
            ++p;
        }
        return p >= text_.size() || text_[p] == '\n' || text_.substr(p, 2) == "//";
    }

  private:
    // A sign continues a number only right after e or E, so "1e-5" is one token but "1-2" becomes
    // "1" and "-2".
    static bool isNumberChar(char c, char previous) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.') {
            return true;
        }
        return (c == '-' || c == '+') && (previous == 'e' || previous == 'E');
    }

    static std::string_view trim(std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
            s.remove_prefix(1);
        }
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
            s.remove_suffix(1);
        }
        return s;
    }

    void skipBlanksAndComments() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (text_.substr(pos_, 2) == "/*") {
                std::size_t end = text_.find("*/", pos_ + 2);
                std::size_t stop = end == std::string_view::npos ? text_.size() : end + 2;
                for (std::size_t i = pos_; i < stop; ++i) {
                    line_ += text_[i] == '\n' ? 1 : 0;
                }
                pos_ = stop;
            } else {
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// A view into the effect text plus the line its first row has in the file, used for the #line
// directive.
struct CodeBlock {
    std::string_view text;
    int firstLine = 1;
};

// The constructor primes token_ with the first token. Results go straight into the caller's
// description, so after a failure it holds whatever was parsed before the error.
class Parser {
  public:
    Parser(std::string_view text, EffectDescription* effect) : lexer_(text), effect_(effect) {
        advance();
    }

    bool parse(std::string* error) {
        bool ok = parseFile();
        if (!ok && error != nullptr) {
            *error = "effect line " + std::to_string(errorLine_) + ": " + errorText_;
        }
        return ok;
    }

  private:
    // Top-level words are matched case-sensitively by isWord, unlike state names. Any other
    // identifier is taken as a parameter type.
    bool parseFile() {
        while (token_.kind != Token::End) {
            if (isWord("technique")) {
                if (!parseTechnique()) {
                    return false;
                }
            } else if (isWord("sampler")) {
                if (!parseSampler()) {
                    return false;
                }
            } else if (isWord("glsl")) {
                if (!parseCodeBlock()) {
                    return false;
                }
            } else if (token_.kind == Token::Identifier) {
                if (!parseParameter()) {
                    return false;
                }
            } else {
                // Reached for symbols, numbers and invalid characters at top level, such as a
                // stray ';'.
                return fail("expected a parameter, sampler, glsl block or technique, found '" +
                            std::string(token_.text) + "'");
            }
        }
        if (effect_->techniques.empty()) {
            return fail("the effect has no technique");
        }
        return true;
    }

    bool parseParameter() {
        static constexpr std::pair<const char*, EffectParameterType> kTypes[] = {
            {"float", EffectParameterType::Float},       {"float2", EffectParameterType::Float2},
            {"float3", EffectParameterType::Float3},     {"float4", EffectParameterType::Float4},
            {"float4x4", EffectParameterType::Float4x4}, {"texture", EffectParameterType::Texture},
        };
        EffectParameter parameter;
        bool known = false;
        // The loop has no break, but the type words differ, so at most one matches.
        for (const auto& [word, type] : kTypes) {
            if (token_.text == word) {
                parameter.type = type;
                known = true;
            }
        }
        if (!known) {
            return fail("unknown parameter type '" + std::string(token_.text) + "'");
        }
        advance();
        if (!takeNewName(&parameter.name, "parameter")) {
            return false;
        }
        if (isSymbol("=")) {
            advance();
            if (!parseDefaults(&parameter)) {
                return false;
            }
        }
        if (!expectSymbol(";")) {
            return false;
        }
        effect_->parameters.push_back(parameter);
        return true;
    }

    // Takes exactly as many comma-separated numbers as the type holds. Braces may be left out only
    // for one float: "float a = 0.5;" or "float2 b = {1, 2};" are both valid, and a float4x4 needs
    // 16 numbers.
    bool parseDefaults(EffectParameter* parameter) {
        int count = floatCountOf(parameter->type);
        if (count == 0) {
            return fail("a texture parameter has no default");
        }
        bool braced = isSymbol("{");
        if (braced) {
            advance();
        } else if (count != 1) {
            return fail("the default of '" + parameter->name + "' needs { } around " +
                        std::to_string(count) + " numbers");
        }
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !expectSymbol(",")) {
                return false;
            }
            if (!takeFloat(&parameter->defaults[static_cast<std::size_t>(i)])) {
                return false;
            }
        }
        return !braced || expectSymbol("}");
    }

    // Reads "sampler name { Texture = param; AddressU = Wrap; }". Entries may come in any order;
    // states keep the written order, and a second Texture entry replaces the first.
    bool parseSampler() {
        advance();
        EffectSampler sampler;
        if (!takeNewName(&sampler.name, "sampler") || !expectSymbol("{")) {
            return false;
        }
        // At the end of the text the End token is not an Identifier, so the loop fails instead of
        // spinning.
        while (!isSymbol("}")) {
            std::string_view name = token_.text;
            if (token_.kind != Token::Identifier) {
                return fail("expected a sampler state, found " + describe(token_));
            }
            advance();
            if (!expectSymbol("=")) {
                return false;
            }
            // TEXTURE must name a parameter declared earlier with type texture; its index into
            // parameters is stored.
            if (equalsIgnoringCase(name, "TEXTURE")) {
                int index = findParameter(token_.text);
                if (index < 0 || effect_->parameters[static_cast<std::size_t>(index)].type !=
                                     EffectParameterType::Texture) {
                    return fail("'" + std::string(token_.text) + "' is not a texture parameter");
                }
                sampler.textureParameter = index;
                advance();
            } else {
                const StateName* state = findState(kSamplerStates, name);
                if (state == nullptr) {
                    return fail("unknown sampler state '" + std::string(name) + "'");
                }
                DWORD value = 0;
                if (!takeStateValue(*state, &value)) {
                    return false;
                }
                sampler.states.push_back({static_cast<D3DSAMPLERSTATETYPE>(state->state), value});
            }
            if (!expectSymbol(";")) {
                return false;
            }
        }
        advance();
        if (sampler.textureParameter < 0) {
            return fail("sampler '" + sampler.name + "' names no texture");
        }
        // Checked after the closing brace, so the error is reported at the token that follows the
        // sampler.
        if (effect_->samplers.size() >= static_cast<std::size_t>(MAX_TEXTURE_STAGES)) {
            return fail("more than " + std::to_string(MAX_TEXTURE_STAGES) + " samplers");
        }
        effect_->samplers.push_back(sampler);
        return true;
    }

    bool parseCodeBlock() {
        advance();
        if (token_.kind != Token::Identifier) {
            return fail("expected the name of the glsl block");
        }
        std::string name(token_.text);
        if (codeBlocks_.count(name) != 0) {
            return fail("glsl block '" + name + "' is defined twice");
        }
        // The lexer has read only up to the end of the name token, so this checks what follows the
        // name on that same line.
        if (!lexer_.restOfLineIsEmpty()) {
            return fail("the glsl block's text starts on the line after its name");
        }
        CodeBlock block;
        if (!lexer_.rawBlock(&block.text, &block.firstLine)) {
            return fail("glsl block '" + name + "' has no endglsl line");
        }
        codeBlocks_[name] = block;
        // rawBlock has moved past endglsl, so this fetches the first token after the block.
        advance();
        return true;
    }

    // Technique names must be unique; the body must be a non-empty list of passes, each opened by
    // the word pass.
    bool parseTechnique() {
        advance();
        EffectTechnique technique;
        if (token_.kind != Token::Identifier) {
            return fail("expected the technique's name");
        }
        technique.name = token_.text;
        for (const EffectTechnique& other : effect_->techniques) {
            if (other.name == technique.name) {
                return fail("technique '" + technique.name + "' is defined twice");
            }
        }
        advance();
        if (!expectSymbol("{")) {
            return false;
        }
        while (!isSymbol("}")) {
            if (!isWord("pass")) {
                return fail("expected a pass, found " + describe(token_));
            }
            EffectPass pass;
            if (!parsePass(&pass)) {
                return false;
            }
            technique.passes.push_back(std::move(pass));
        }
        advance();
        if (technique.passes.empty()) {
            return fail("technique '" + technique.name + "' has no pass");
        }
        effect_->techniques.push_back(std::move(technique));
        return true;
    }

    // Pass names are not checked for repeats. Shaders and render states may come in any order, and
    // states keep the order written.
    bool parsePass(EffectPass* pass) {
        advance();
        if (token_.kind != Token::Identifier) {
            return fail("expected the pass's name");
        }
        pass->name = token_.text;
        int passLine = token_.line;
        advance();
        if (!expectSymbol("{")) {
            return false;
        }
        while (!isSymbol("}")) {
            std::string_view name = token_.text;
            if (token_.kind != Token::Identifier) {
                return fail("expected a state or shader, found " + describe(token_));
            }
            advance();
            if (!expectSymbol("=")) {
                return false;
            }
            if (equalsIgnoringCase(name, "VERTEXSHADER")) {
                if (!takeShader(&pass->vertexSource)) {
                    return false;
                }
            } else if (equalsIgnoringCase(name, "FRAGMENTSHADER")) {
                if (!takeShader(&pass->fragmentSource)) {
                    return false;
                }
            } else {
                const StateName* state = findState(kRenderStates, name);
                if (state == nullptr) {
                    return fail("unknown render state '" + std::string(name) + "'");
                }
                DWORD value = 0;
                if (!takeStateValue(*state, &value)) {
                    return false;
                }
                pass->states.push_back({static_cast<D3DRENDERSTATETYPE>(state->state), value});
            }
            if (!expectSymbol(";")) {
                return false;
            }
        }
        advance();
        if (pass->vertexSource.empty() || pass->fragmentSource.empty()) {
            // Set directly rather than through fail(), so the error points at the pass's name and
            // not at the token after its closing brace.
            errorLine_ = passLine;
            errorText_ = "pass '" + pass->name + "' needs a VertexShader and a FragmentShader";
            return false;
        }
        return true;
    }

    // A list of glsl block names, joined in order into one shader source.
    bool takeShader(std::string* source) {
        if (!source->empty()) {
            return fail("the pass sets this shader twice");
        }
        while (true) {
            auto block = codeBlocks_.find(std::string(token_.text));
            if (token_.kind != Token::Identifier || block == codeBlocks_.end()) {
                return fail("'" + std::string(token_.text) + "' is not a glsl block");
            }
            // The block's name marks where it starts (the CPU device finds its programs by
            // these names); compiler messages then count lines as the effect file does.
            *source += "// glsl " + block->first + "\n";
            *source += "#line " + std::to_string(block->second.firstLine) + "\n";
            // The block text already ends with a newline; the extra one keeps the next marker on
            // its own line even for an empty block.
            source->append(block->second.text);
            *source += "\n";
            advance();
            if (!isSymbol(",")) {
                return true;
            }
            advance();
        }
    }

    // The value token is consumed only on success. For example, "SrcBlend = SrcAlpha" stores
    // D3DBLEND_SRCALPHA, while a word missing from the kind's table fails.
    bool takeStateValue(const StateName& state, DWORD* value) {
        std::string_view word = token_.text;
        std::optional<DWORD> found;
        switch (state.kind) {
            case ValueKind::Boolean:
                found = findWord(kBooleans, word);
                break;
            case ValueKind::Blend:
                found = findWord(kBlends, word);
                break;
            case ValueKind::BlendOp:
                found = findWord(kBlendOps, word);
                break;
            case ValueKind::Cull:
                found = findWord(kCullModes, word);
                break;
            case ValueKind::Comparison:
                found = findWord(kComparisons, word);
                break;
            case ValueKind::Address:
                found = findWord(kAddresses, word);
                break;
            case ValueKind::Filter:
                found = findWord(kFilters, word);
                break;
            case ValueKind::Integer:
                found = parseInteger(word);
                break;
        }
        if (!found) {
            return fail("'" + std::string(word) + "' is not a value of " + state.name);
        }
        *value = *found;
        advance();
        return true;
    }

    // Reads decimal or 0x hexadecimal into 32 bits: "0x80" gives 128. A sign, an overflow or
    // trailing characters fail; a bare "0x" stays decimal and fails at the x.
    static std::optional<DWORD> parseInteger(std::string_view word) {
        int base = 10;
        if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
            word.remove_prefix(2);
            base = 16;
        }
        std::uint32_t value = 0;
        auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), value, base);
        if (status != std::errc() || end != word.data() + word.size()) {
            return std::nullopt;
        }
        return value;
    }

    bool takeFloat(float* value) {
        std::string_view text = token_.text;
        // from_chars does not accept a leading '+', so it is removed first; a leading '-' is
        // accepted.
        if (!text.empty() && text.front() == '+') {
            text.remove_prefix(1);
        }
        auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), *value);
        // The whole token must be read as a float, so "1.5f" or "0x10" fails.
        if (token_.kind != Token::Number || status != std::errc() ||
            end != text.data() + text.size()) {
            return fail("'" + std::string(token_.text) + "' is not a number");
        }
        advance();
        return true;
    }

    // Parameters and samplers share one set of names; glsl blocks and techniques are checked apart
    // from them.
    bool takeNewName(std::string* name, const char* what) {
        if (token_.kind != Token::Identifier) {
            return fail(std::string("expected the ") + what + "'s name");
        }
        *name = token_.text;
        bool taken = findParameter(*name) >= 0;
        for (const EffectSampler& sampler : effect_->samplers) {
            taken = taken || sampler.name == *name;
        }
        if (taken) {
            return fail("'" + *name + "' is defined twice");
        }
        advance();
        return true;
    }

    // Returns the index of the first parameter with this exact, case-sensitive name, or -1.
    int findParameter(std::string_view name) const {
        for (std::size_t i = 0; i < effect_->parameters.size(); ++i) {
            if (effect_->parameters[i].name == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    bool isWord(std::string_view word) const {
        return token_.kind == Token::Identifier && token_.text == word;
    }
    bool isSymbol(std::string_view symbol) const {
        return token_.kind == Token::Symbol && token_.text == symbol;
    }

    // Consumes the symbol only when it matches; otherwise it records the failure and leaves the
    // current token as it is.
    bool expectSymbol(std::string_view symbol) {
        if (!isSymbol(symbol)) {
            return fail("expected '" + std::string(symbol) + "', found " + describe(token_));
        }
        advance();
        return true;
    }

    static std::string describe(const Token& token) {
        return token.kind == Token::End ? "the end of the file"
                                        : "'" + std::string(token.text) + "'";
    }

    void advance() { token_ = lexer_.next(); }

    // Uses the current token's line and always returns false, so callers can return its result
    // directly.
    bool fail(std::string text) {
        errorLine_ = token_.line;
        errorText_ = std::move(text);
        return false;
    }

    Lexer lexer_;
    EffectDescription* effect_;
    Token token_;
    // Lives only for this parse; the description receives only the joined shader sources.
    std::map<std::string, CodeBlock> codeBlocks_;
    int errorLine_ = 0;
    std::string errorText_;
};

}  // namespace

// The description is cleared first, so nothing from an earlier effect remains. On failure it keeps
// what was parsed before the error; error may be null.
bool parseEffect(std::string_view text, EffectDescription* effect, std::string* error) {
    *effect = EffectDescription();
    Parser parser(text, effect);
    return parser.parse(error);
}

}  // namespace kestravo
