// The ****Ion block and its preset table.
//
// Each line of the block names the ion type of one site; the row of that key sets
// the site's model values.  Blocks read later (Orbit, MetalType, GFactor,
// SOCoupling, OReduction, CrystalField) override what a preset set.
#include "data/input/ion_presets.h"

#include <string>

#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {
namespace {

using F = IonPreset::Field;

// A site without orbital part in the preset: 2S, the crystal-field target and g.
constexpr IonPreset spin_only(std::string_view key, std::string_view display, int twos,
                              int metaltype = 0) {
  // Only kG is flagged, so apply writes 2S, metaltype and g on all three components; the zero twol
  // and orbred and the empty lamda and sf arrays are stored but never copied to the site.
  return {key, display, twos, metaltype, F::kG, 0, 0.0, {}, 2.0, {}, 0};
}

// 3d ion with an orbital triplet ground term in its ligand field: effective 2L = 2,
// the T-P isomorphism factor as orbital reduction, the free ion's lambda.
constexpr IonPreset orbital(std::string_view key, std::string_view display, int twos, int twol,
                            double orbred, double lamda1) {
  // Metaltype is 1 here, and only the first lamda slot is given; the other five are zero and stay
  // unused, because kLamda1 makes apply copy lamda[0] alone into lamda(i, 1).
  return {key,  display, twos, 1, F::kTwoL | F::kOrbred | F::kLamda1 | F::kG, twol, orbred,
          {lamda1}, 2.0, {}, 0};
}

// 3d free ion: the Hund's-rule term, lambda and the factors of its L.
constexpr IonPreset free_ion(std::string_view key, std::string_view display, int twos, int twol,
                             double lamda1, double sf2, double sf4, double sf6) {
  // The orbred of 1.0 is stored but kOrbred is not flagged, so the site's orbital reduction keeps
  // whatever value it had; kStevens makes apply copy the three operator-equivalent factors.
  return {key,  display, twos, 1, F::kTwoL | F::kLamda1 | F::kG | F::kStevens, twol, 1.0,
          {lamda1}, 2.0, {sf2, sf4, sf6}, 0};
}

// Lanthanide in its ground J multiplet: 2J, the Lande factor, the factors of J.
constexpr IonPreset j_form(std::string_view key, std::string_view display, int twoj, double g,
                           double sf2, double sf4, double sf6, int atomic_number) {
  // Metaltype 2 and kLnJ: apply writes the atomic number into ln_j(i); twol is not flagged, so the
  // site's 2L keeps its prior value while twos receives 2J.
  return {key,  display, twoj, 2, F::kG | F::kStevens | F::kLnJ, 0, 1.0, {}, g, {sf2, sf4, sf6},
          atomic_number};
}

// Lanthanide as a term 2S+1 L with spin-orbit coupling of order 1..6.
constexpr IonPreset ls_form(std::string_view key, std::string_view display, int twos, int twol,
                            double sf2, double sf4, double sf6, const double (&lamda)[6]) {
  // All six spin-orbit orders are copied into the row, and kLamdaAll makes apply write lamda(i,
  // 1..6) from them, zeros included, so a lower-order row clears the higher orders.
  return {key, display, twos, 1, F::kTwoL | F::kLamdaAll | F::kG | F::kStevens, twol, 1.0,
          {lamda[0], lamda[1], lamda[2], lamda[3], lamda[4], lamda[5]}, 2.0, {sf2, sf4, sf6}, 0};
}

// Nucleus: 2I and g = -g_N m_e / m_p, so that the electron Zeeman term serves it.
constexpr IonPreset nucleus(std::string_view key, int twoi, double g) {
  // The display name is empty, so read_ion never sets single_ion for a nucleus; with only kG
  // flagged, apply writes 2I, metaltype 2 and g.
  return {key, "", twoi, 2, F::kG, 0, 1.0, {}, g, {}, 0};
}

// U(IV): 2J = 6 with its own factors; g keeps its initial value.
constexpr IonPreset uranium_iv() {
  // Only kStevens is flagged: apply writes 2J = 6, metaltype 2 and the three factors, while the
  // stored g of 2.0 is never copied.
  return {"u(iv)", "", 6, 2, F::kStevens, 0, 1.0, {}, 2.0,
          {2.11538461538462, -5.5, -16.9852941176471}, 0};
}

// Rows are scanned in this order by find_ion_preset, which returns the first row whose key matches
// exactly, so the position of a row decides which one wins if a key ever appeared twice.
constexpr IonPreset kPresets[] = {
    spin_only("ee", "Ee", 1),
    orbital("ti(iii)oh", "Ti(III)Oh", 1, 2, -1.0, 155.0),
    spin_only("ti(iii)td", "Ti(III)Td", 1),
    free_ion("ti(iii)fi", "Ti(III)FI", 1, 4, 155.0, -0.0952380952380952, 0.0317460335791111, 0.0),
    orbital("ti(ii)oh", "Ti(II)Oh", 2, 2, -1.5, 61.5),
    spin_only("ti(ii)td", "Ti(II)Td", 2),
    free_ion("ti(ii)fi", "Ti(II)FI", 2, 6, 61.5, -0.019047619047619, -0.00634920634920635, 0.0),
    orbital("v(iv)oh", "V(IV)Oh", 1, 2, -1.0, 250.0),
    spin_only("v(iv)td", "V(IV)Td", 1),
    free_ion("v(iv)fi", "V(IV)FI", 1, 4, 250.0, -0.0952380952380952, 0.0317460335791111, 0.0),
    orbital("v(iii)oh", "V(III)Oh", 2, 2, -1.5, 105.0),
    spin_only("v(iii)td", "V(III)Td", 2),
    free_ion("v(iii)fi", "V(III)FI", 2, 6, 105.0, -0.019047619047619, -0.00634920634920635, 0.0),
    spin_only("v(ii)oh", "V(II)Oh", 3),
    orbital("v(ii)td(w)", "V(II)Td(w)", 3, 2, -1.5, 56.5),
    spin_only("v(ii)td(s)", "V(II)Td(s)", 1),
    free_ion("v(ii)fi", "V(II)FI", 3, 6, 56.5, 0.019047619047619, 0.00634920634920635, 0.0),
    spin_only("cr(iii)oh", "Cr(III)Oh", 3),
    orbital("cr(iii)td(w)", "Cr(III)Td(w)", 3, 2, -1.5, 91.5),
    spin_only("cr(iii)td(s)", "Cr(III)Td(s)", 1),
    free_ion("cr(iii)fi", "Cr(III)FI", 3, 6, 91.5, 0.019047619047619, 0.00634920634920635, 0.0),
    spin_only("cr(ii)oh(w)", "Cr(II)Oh(w)", 4),
    orbital("cr(ii)td(w)", "Cr(II)Td(w)", 4, 2, -1.0, 57.5),
    free_ion("cr(ii)fi", "Cr(II)FI", 4, 4, 57.5, 0.0952380952380952, -0.0317460317460317, 0.0),
    orbital("mn(vi)oh", "Mn(VI)Oh", 1, 2, -1.0, 540.0),
    spin_only("mn(vi)td", "Mn(VI)Td", 1),
    free_ion("mn(vi)fi", "Mn(VI)FI", 1, 4, 540.0, -0.0952380952380952, 0.0317460335791111, 0.0),
    spin_only("mn(iv)oh", "Mn(IV)Oh", 3),
    orbital("mn(iv)td(w)", "Mn(IV)Td(w)", 3, 2, -1.5, 138.5),
    spin_only("mn(iv)td(s)", "Mn(IV)Td(s)", 1),
    free_ion("mn(iv)fi", "Mn(IV)FI", 3, 6, 138.5, 0.019047619047619, 0.00634920634920635, 0.0),
    spin_only("mn(iii)oh(w)", "Mn(III)Oh(w)", 4),
    orbital("mn(iii)td(w)", "Mn(III)Td(w)", 4, 2, -1.0, 89.0),
    free_ion("mn(iii)fi", "Mn(III)FI", 4, 4, 89.0, 0.0952380952380952, -0.0317460317460317, 0.0),
    spin_only("mn(ii)oh(w)", "Mn(II)Oh(w)", 5),
    orbital("mn(ii)oh(s)", "Mn(II)Oh(s)", 1, 2, -1.0, -300.0),
    spin_only("mn(ii)td(w)", "Mn(II)Td(w)", 5),
    spin_only("mn(ii)fi", "Mn(II)FI", 5),
    orbital("fe(vi)oh", "Fe(VI)Oh", 2, 2, -1.5, 332.5),
    spin_only("fe(vi)td", "Fe(VI)Td", 2),
    free_ion("fe(vi)fi", "Fe(VI)FI", 2, 6, 332.5, -0.019047619047619, -0.00634920634920635, 0.0),
    spin_only("fe(iii)oh(w)", "Fe(III)Oh(w)", 5),
    orbital("fe(iii)oh(s)", "Fe(III)Oh(s)", 1, 2, -1.0, -460.0),
    spin_only("fe(iii)td(w)", "Fe(III)Td(w)", 5),
    spin_only("fe(iii)fi", "Fe(III)FI", 5),
    orbital("fe(ii)oh(w)", "Fe(II)Oh(w)", 4, 2, -1.0, -100.0),
    spin_only("fe(ii)td(w)", "Fe(II)Td(w)", 4),
    free_ion("fe(ii)fi", "Fe(II)FI", 4, 4, -100.0, -0.0952380952380952, 0.0317460317460317, 0.0),
    orbital("co(iii)oh(w)", "Co(III)Oh(w)", 4, 2, -1.0, -145.0),
    spin_only("co(iii)td(w)", "Co(III)Td(w)", 4),
    free_ion("co(iii)fi", "Co(III)FI", 4, 4, -145.0, -0.0952380952380952, 0.0317460317460317, 0.0),
    orbital("co(ii)oh(w)", "Co(II)Oh(w)", 3, 2, -1.5, -171.5),
    spin_only("co(ii)oh(s)", "Co(II)Oh(s)", 1),
    spin_only("co(ii)td", "Co(II)Td", 3),
    free_ion("co(ii)fi", "Co(II)FI", 3, 6, -171.5, -0.019047619047619, -0.00634920634920635, 0.0),
    orbital("ni(iii)oh(w)", "Ni(III)Oh(w)", 3, 2, -1.5, -235.0),
    spin_only("ni(iii)oh(s)", "Ni(III)Oh(s)", 1),
    spin_only("ni(iii)td", "Ni(III)Td", 3),
    free_ion("ni(iii)fi", "Ni(III)FI", 3, 6, -235.0, -0.019047619047619, -0.00634920634920635, 0.0),
    spin_only("ni(ii)oh", "Ni(II)Oh", 2),
    orbital("ni(ii)td", "Ni(II)Td", 2, 2, -1.5, -315.0),
    free_ion("ni(ii)fi", "Ni(II)FI", 2, 6, -315.0, 0.01904761977493763, 0.0063492064364254475, 0.0),
    spin_only("cu(ii)oh", "Cu(II)Oh", 1),
    orbital("cu(ii)td", "Cu(II)Td", 1, 2, -1.0, -830.0),
    free_ion("cu(ii)fi", "Cu(II)FI", 1, 4, -830.0, 0.095238097012043, -0.0317460335791111, 0.0),
    j_form("ce(j)", "Ce(J)", 5, 0.857142857143, -0.0571428571428571, 0.00634920634920635, 0.0, 58),
    ls_form("ce(ls)", "Ce(LS)", 1, 6, -0.0444444444444444, 0.00404040404040404, -0.00103600103600104,
            {691.4393571428571, 0.0, 0.0, 0.0, 0.0, 0.0}),
    j_form("pr(j)", "Pr(J)", 8, 0.8, -0.021010101010101, -0.000734618916437098, 6.09940003879398e-05, 59),
    ls_form("pr(ls)", "Pr(LS)", 2, 10, -0.0148148148148148, -0.000384800384800385, 2.4666691333358e-05,
            {421.39347104545476, -5.7834761363635145, 0.0, 0.0, 0.0, 0.0}),
    j_form("nd(j)", "Nd(J)", 9, 0.7272727272727273, -0.00642791551882461, -0.000291107729124258, -3.79879591576985e-05, 60),
    ls_form("nd(ls)", "Nd(LS)", 3, 12, -0.00404040404040404, -0.00012243648607285, -1.12121324242536e-05,
            {325.9926733440226, -2.6606362589744066, 0.02465734272393872, 0.0, 0.0, 0.0}),
    j_form("pm(j)", "Pm(J)", 8, 0.6, 0.00771349845259507, 0.000407550820773961, 6.07807346388214e-05, 61),
    ls_form("pm(ls)", "Pm(LS)", 4, 12, 0.00404040404040404, 0.00012243648607285, 1.12121324242536e-05,
            {269.3117371470528, -1.848205337734533, 0.009769186391387685, -0.0009201521534018162, 0.0, 0.0}),
    j_form("sm(j)", "Sm(J)", 5, 0.2857142857142857, 0.0412698412698413, 0.0025012025012025, 0.0, 62),
    ls_form("sm(ls)", "Sm(LS)", 5, 10, 0.0148148148148148, 0.000384800384800385, -2.4666691333358e-05,
            {240.71480423582875, -2.3356939807194017, 0.03151744441730103, -0.0007429215885940807, -8.834993771432804e-06, 0.0}),
    ls_form("eu(ls)", "Eu(LS)", 6, 6, 0.0444444444444444, -0.00404040404040404, 0.00103600103600104,
            {229.57099161134647, -3.2774220289844496, 0.26874662221646417, 0.0007150651828309082, -0.0016403186099326846, -0.00014434181738155145}),
    spin_only("gd(iii)", "Gd(III)", 7),
    j_form("tb(j)", "Tb(J)", 12, 1.5, -0.0101010101010101, 0.00012243648607285, -1.12121324242536e-06, 65),
    ls_form("tb(ls)", "Tb(LS)", 6, 6, -0.0444444444444444, 0.00404040404040404, -0.00103600103600104,
            {-259.87126617063063, 0.9970987616349476, 0.22253171891940798, -0.04018458401374888, -0.006845023828626588, -0.000266530230746738}),
    j_form("dy(j)", "Dy(J)", 15, 1.3333333333333333, -0.00634920634920635, -5.92000592000592e-05, 1.0349660699311e-06, 66),
    ls_form("dy(ls)", "Dy(LS)", 5, 10, -0.0148148148148148, -0.000384800384800385, 2.4666691333358e-05,
            {-361.58539121404556, -2.728308859590024, -0.2205382805549295, -0.0065464322224075755, 0.00011007237663578021, 0.0}),
    j_form("ho(j)", "Ho(J)", 16, 1.25, -0.00222222222222222, -3.33000333000333e-05, -1.29370758741388e-06, 67),
    ls_form("ho(ls)", "Ho(LS)", 4, 12, -0.00404040404040404, -0.00012243648607285, -1.12121324242536e-05,
            {-514.6962174192074, -7.826716318993682, -0.12141606905593069, 0.006294054008492607, 0.0, 0.0}),
    j_form("er(j)", "Er(J)", 15, 1.2, 0.00253968253968254, 4.44000444000444e-05, 2.06993213986221e-06, 68),
    ls_form("er(ls)", "Er(LS)", 3, 12, 0.00404040404040404, 0.00012243648607285, 1.12121324242536e-05,
            {-572.0431835926734, -12.646268923931572, -1.8516097189255245, 0.0, 0.0, 0.0}),
    j_form("tm(j)", "Tm(J)", 12, 1.1666666666666667, 0.0101010101010101, 0.000163248648097133, -5.60606621212682e-06, 69),
    ls_form("tm(ls)", "Tm(LS)", 2, 10, 0.0148148148148148, 0.000384800384800385, -2.4666691333358e-05,
            {-683.5954040999983, -176.91699310000104, 0.0, 0.0, 0.0, 0.0}),
    j_form("yb(j)", "Yb(J)", 7, 1.1428571428571428, 0.0317460317460317, -0.00173160173160173, 0.000148000148000148, 70),
    uranium_iv(),
    ls_form("yb(ls)", "Yb(LS)", 1, 6, 0.0444444444444444, -0.00404040404040404, 0.00103600103600104,
            {-2956.6588571428574, 0.0, 0.0, 0.0, 0.0, 0.0}),
    nucleus("1h", 1, -0.00304206422539567),
    nucleus("7li", 3, -0.00118233679972407),
    nucleus("9be", 3, 0.000427497106541515),
    nucleus("14n", 2, -0.000219895100623363),
    nucleus("19f", 1, -0.002863452356149),
    nucleus("23na", 3, -0.000805133438386439),
    nucleus("27al", 5, -0.000793290633008815),
    nucleus("31p", 1, -0.0012325771724629),
    nucleus("39k", 3, -0.000142134142130333),
    nucleus("45sc", 7, -0.000740129043657371),
    nucleus("51v", 7, -0.000801164269761082),
    nucleus("55mn", 5, -0.000752279448711121),
    nucleus("59co", 7, -0.000719983661185914),
    nucleus("75as", 3, -0.000522641694748156),
    nucleus("89y", 1, 0.000149677523139677),
    nucleus("93nb", 9, -0.00074677881710902),
    nucleus("103rh", 1, 9.62882838862856e-05),
    nucleus("115in", 9, -0.000670586900165064),
    nucleus("127i", 5, -0.000612862945362421),
    nucleus("133cs", 7, -0.0004017756085531),
    nucleus("139la", 7, -0.000433055467544589),
    nucleus("141pr", 5, -0.000931403976823108),
    nucleus("159tb", 3, -0.000731420617982361),
    nucleus("165ho", 7, -0.000908421139832151),
    nucleus("169tm", 1, 0.000251613049521855),
    nucleus("171yb", 1, -0.00053772216994002),
    nucleus("173yb", 5, 0.000141164731955),
    nucleus("175lu", 7, -0.000347356716417833),
    nucleus("181ta", 7, -0.000368863641365058),
    nucleus("197au", 3, -5.29171652461937e-05),
    nucleus("209bi", 9, -0.000497453158946455),
};

// Ties the table to the count the header promises; adding or removing a row without changing both
// the number here and that count stops the build.
static_assert(sizeof(kPresets) / sizeof(kPresets[0]) == 121, "121 ion type keys");

// Writes one preset into site i: twos and metaltype are written for every row, and each optional
// value only when its bit is set in p.fields, so unflagged values keep what the site had.
void apply(const IonPreset& p, int i) {
  twos(i) = p.twos;
  metaltype(i) = p.metaltype;
  if (p.fields & F::kTwoL) twol(i) = p.twol;
  if (p.fields & F::kOrbred) orbred(i) = p.orbred;
  if (p.fields & F::kLamda1) lamda(i, 1) = p.lamda[0];
  // The per-site lamda array is indexed from 1, so order k takes p.lamda[k - 1]; if a row set both
  // kLamda1 and kLamdaAll, this loop would overwrite lamda(i, 1) again with the same value.
  if (p.fields & F::kLamdaAll)
    for (int k = 1; k <= 6; ++k) lamda(i, k) = p.lamda[k - 1];
  // gfactor takes the component first and the site second; all three components receive the same
  // g.
  if (p.fields & F::kG)
    for (int c = 1; c <= 3; ++c) gfactor(c, i) = p.g;
  // sf[0], sf[1] and sf[2] hold the rank 2, 4 and 6 factors in that order.
  if (p.fields & F::kStevens) {
    sf2(i) = p.sf[0];
    sf4(i) = p.sf[1];
    sf6(i) = p.sf[2];
  }
  // Only j_form rows set kLnJ, so every other preset leaves ln_j(i) unchanged.
  if (p.fields & F::kLnJ) ln_j(i) = p.ln_j;
}

}  // namespace

// The span views the static constexpr array, so it stays valid for the whole run and always has
// 121 entries.
std::span<const IonPreset> ion_presets() { return kPresets; }

// Linear search of at most 121 rows with a case-sensitive byte comparison; a key with upper case
// letters or blanks matches nothing and yields nullptr.
const IonPreset* find_ion_preset(std::string_view key) {
  for (const IonPreset& p : kPresets)
    if (p.key == key) return &p;
  return nullptr;
}

// Sites are read in order 1..num_sites, one ****Ion line each, and every preset is applied as soon
// as it is found, so the later blocks that override preset values must be read after this.
void read_ion() {
  const Lines& lines = current();
  for (int i = 1; i <= num_sites; ++i) {
    // Only trailing spaces are removed: a trailing tab, a leading blank or upper case leaves the
    // key unmatched, while "fe(ii)oh(w)   " becomes "fe(ii)oh(w)" and is found.
    std::string_view line = lines.line(kIon, i);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    const IonPreset* p = find_ion_preset(line);
    // The first unknown key stops the loop after the error is reported; sites before it keep the
    // presets already applied, and sites after it are not touched.
    if (p == nullptr) return error(std::string(line) + " is not a valid ion type", "Check: ****Ion block");
    apply(*p, i);
    // single_ion is only set for a one-site system whose preset has a display name, so nucleus and
    // U(IV) keys leave it as it was.
    if (num_sites == 1 && !p->display.empty()) single_ion = std::string(p->display);
  }
}

}  // namespace data::input
