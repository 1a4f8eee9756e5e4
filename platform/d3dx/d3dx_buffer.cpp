/*
 * Implements ID3DXBuffer as a reference-counted vector of bytes zeroed at construction.
 * createTextBuffer sizes the buffer one byte past the text, so that zero byte serves as the NUL.
 */
#include "platform/d3dx/d3dx_buffer.h"

#include <cstring>
#include <vector>

#include "platform/system/ref_counted.h"

namespace kestravo {

namespace {

class Buffer final : public RefCounted<ID3DXBuffer> {
  public:
    explicit Buffer(std::size_t size) : bytes_(size, 0) {}

    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

  private:
    std::vector<unsigned char> bytes_;
};

}  // namespace

ID3DXBuffer* createBuffer(std::size_t size) {
    return new Buffer(size);
}

ID3DXBuffer* createTextBuffer(std::string_view text) {
    ID3DXBuffer* buffer = createBuffer(text.size() + 1);
    // An empty view may have a null data pointer, so the copy is skipped and the buffer holds only
    // the NUL.
    if (!text.empty()) {
        std::memcpy(buffer->GetBufferPointer(), text.data(), text.size());
    }
    return buffer;
}

}  // namespace kestravo
