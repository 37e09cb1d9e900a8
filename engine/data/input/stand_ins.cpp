// Block parsers not built yet: each does nothing.  A parser's builder removes its
// line here when the real one lands.
#include "data/input/reader.h"

namespace data::input {
void read_sus() {}
void read_tensor() {}
void read_mag() {}
void read_mce() {}
void read_epr() {}
void read_zeeman() {}
void read_heat() {}
void read_survey() {}
void read_fit() {}
void read_params() {}
void set_property_defaults() {}
void set_epr_zeeman_defaults() {}
void set_params_defaults() {}
void set_fit_survey_defaults() {}
void validate() {}
}  // namespace data::input
