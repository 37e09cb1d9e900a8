// The ****Ion presets: one fixed set of model values per ion type key.
#pragma once

#include <span>
#include <string_view>

namespace data::input {

struct IonPreset {
  // Which of the optional values a row writes; the others keep the initial values
  // of the per-site arrays.
  enum Field : unsigned {
    kTwoL = 1u << 0,
    kOrbred = 1u << 1,
    kLamda1 = 1u << 2,     // lamda(i, 1) only
    kLamdaAll = 1u << 3,   // lamda(i, 1..6)
    kG = 1u << 4,          // the same g in all three components
    kStevens = 1u << 5,    // sf2, sf4, sf6
    kLnJ = 1u << 6,        // atomic number of a J-form lanthanide
  };
  std::string_view key;      // lower case, no blank
  std::string_view display;  // empty: the key has no display name
  int twos;                  // 2S, 2J or 2I
  int metaltype;
  unsigned fields;
  int twol;
  double orbred;
  double lamda[6];           // cm-1
  double g;
  double sf[3];              // operator-equivalent factors of rank 2, 4, 6
  int ln_j;
};

// The 121 presets, in the order in which an ****Ion line is compared with them.
std::span<const IonPreset> ion_presets();
// The preset of a key, or nullptr.
const IonPreset* find_ion_preset(std::string_view key);

}  // namespace data::input
