// The globals of the engine/window boundary, defined once for every binary.
#include "zan.h"

extern "C" {
zan_atomic_int32 return_all{0};
zan_atomic_int32 epr_do_zeeman{0};
zan_atomic_int32 zan_diag_dimension{0};
thread_local int32_t zan_text_kind = ZAN_TEXT_PLAIN;
}
