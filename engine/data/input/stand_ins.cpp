// Block parsers not built yet: each does nothing.  A parser's builder removes its
// line here when the real one lands.
#include "data/input/reader.h"

namespace data::input {
void read_spin() {}
void read_ion() {}
void read_orbit() {}
void read_metaltype() {}
void read_gfactor() {}
void read_exchange() {}
void read_antisymmetric() {}
void read_interaction() {}
void read_soc() {}
void read_ored() {}
void read_shift() {}
void read_crystalfield() {}
}  // namespace data::input
