// Reference counting for the objects the graphics library hands out: a new object holds one
// reference; the last Release deletes it.
#pragma once

#include "platform/system/types.h"

namespace kestravo {

template <typename Interface>
class RefCounted : public Interface {
  public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

  private:
    ULONG references_ = 1;
};

}  // namespace kestravo
