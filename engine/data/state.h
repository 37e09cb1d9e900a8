// Module data: the engine's one shared record of a job.
//
// Every variable exists once per process and is zero at program start.  The input
// reader sets the defaults of what it reads at the start of every job; the arrays
// are allocated by their writers after the reset and freed by deallocate_all.
// Fixed-length character variables of the model are held as std::string without
// their trailing blanks.  Angular momenta and projections are stored doubled.
#pragma once

#include <complex>
#include <cstdint>
#include <string>

#include "data/array.h"
#include "data/model_params.h"

namespace data {

using cplx = std::complex<double>;
template <int R> using RArr = Array<double, R>;
template <int R> using IArr = Array<int, R>;
template <int R> using CArr = Array<cplx, R>;

namespace detail {
inline RArr<1> make_fixed(Index lo, Index hi) {
  RArr<1> a;
  a.allocate(Dim{lo, hi});
  return a;
}
inline RArr<2> make_fixed2(Index n1, Index n2) {
  RArr<2> a;
  a.allocate(n1, n2);
  return a;
}
}  // namespace detail

// The job's parameter sets as read from the input (see data/model_params.h); the
// names below that belong to them are references into these.
struct JobState {
  ModelParams model;
  EprInputs epr;
};
inline JobState job;

// ---------------------------------------------------------------- job and run
inline std::string workdir;        // the job's directory, the file system's bytes
inline std::string jobtitle;       // the job name (input file name without ".input")
inline void* ptr_to_c_code = nullptr;
inline std::string operationmode;  // first three characters: sim fit sur cou mat wav
inline std::string operationmodeb; // observable letters
inline int approx = 0;
inline int maxcpu = 0;
inline int noprint = 0;
inline int high_prec = 0;
inline int fullwf = 0;
inline int singlextal = 0;
inline int printpercent = 0;
inline std::string single_ion;
inline int uncert_in_progress = 0;
inline std::string savetxt;        // scratch line of the engine thread
inline std::string versionholder;
inline int start_time[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // y, mo, d, utc offset, h, mi, s, ms
inline int mpi_rank = 0;
inline int mpi_size = 1;
inline int mpi_local_size = 1;
inline int mpi_local_rank = 0;
inline int global_total = 0;
inline int global_percent = 0;

// ------------------------------------------------- spin system and model parameters
inline int n = 0;
inline IArr<1> twos;            // (n)
inline IArr<1> twol;            // (n)
inline IArr<1> metaltype;       // (n)
inline IArr<1> ln_j;            // (n)
inline RArr<2> gfactor;         // (3, n)
inline RArr<3>& gmat = job.model.gmat;
inline RArr<2>& lamda = job.model.lamda;
inline RArr<1>& orbred = job.model.orbred;
inline RArr<2>& a2 = job.model.a2;
inline RArr<2>& a4 = job.model.a4;
inline RArr<2>& a6 = job.model.a6;
inline RArr<1> sf2, sf4, sf6;   // (n)
inline int nooef = 0;
inline RArr<2>& cfp_rot = job.epr.cfp_rot;
inline IArr<1> do_rotate;       // (n)
inline IArr<1> force_cubic;     // (n)
inline IArr<1> d_not_b20;       // (n)
inline RArr<3> jss;             // (n, n, 3)
inline RArr<3> dss;             // (n, n, 3)
inline RArr<4>& exmat = job.model.exmat;
inline RArr<3>& ex_rot = job.epr.ex_rot;
inline IArr<2> do_exrotate;     // (n, n)
inline IArr<2> jj_not_ss;       // (n, n)
inline int use_interaction_matrix = 0;
inline RArr<1> energy_shift;    // (n)
inline int aniso = 0;
inline int ored_only_zeeman = 0;
inline double static_field_magnitude = 0.0;
inline double static_field_direction[3] = {0.0, 0.0, 0.0};
inline int given_multiplicities = 0;
inline int num_mult = 0;
inline IArr<1> gtendegen;       // (num_mult or totaldim)
inline double sus_tip = 0.0;
inline double sus_zj = 0.0;
inline int imps = 0;
inline double impquant = 0.0;
inline double heat_lattice[2] = {0.0, 0.0};  // Debye temperature, exponent
inline std::string space_group;
inline double unit_cell[6] = {0, 0, 0, 0, 0, 0};

// ------------------------------------------------------------ EPR model and strains
inline RArr<2>& epr_linewidth = job.epr.linewidth;
inline RArr<1>& epr_voigt = job.epr.voigt;
inline RArr<1>& epr_mosaic = job.epr.mosaic;
inline IArr<1> epr_type;        // (epr_numf)
inline int epr_normalise = 0;
inline int epr_parallel_mode = 0;
inline int epr_do_subspace = 0;
inline int epr_subdim = 0;
inline CArr<2> epr_pert_vecs;   // (totaldim, totaldim)
inline RArr<1> epr_pert_vals;   // (totaldim)
inline IArr<1> epr_iso_g_strain;   // (n)
inline IArr<2> epr_iso_ex_strain;  // (n, n)
inline RArr<2>& epr_strain_lamda = job.epr.strain_lamda;
inline RArr<1>& epr_strain_orbred = job.epr.strain_orbred;
inline RArr<2>& epr_strain_gfactor = job.epr.strain_gfactor;
inline RArr<3> epr_strain_gmat;    // (3, 3, n)
inline RArr<3>& epr_strain_jss = job.epr.strain_jss;
inline RArr<3>& epr_strain_dss = job.epr.strain_dss;
inline RArr<4>& epr_strain_exmat = job.epr.strain_exmat;
inline RArr<2>& epr_strain_a2 = job.epr.strain_a2;
inline RArr<2>& epr_strain_a4 = job.epr.strain_a4;
inline RArr<2>& epr_strain_a6 = job.epr.strain_a6;
inline int wavelet_error = 0;

// ------------------------------------------------------------ property settings
// Sweep ends, counts and spacing ("lin" or "log"); orientation level, coverage and
// single direction.  Temperatures in K, fields in T.
inline double sus_low_temp = 0, sus_high_temp = 0;
inline int sus_numt = 0;
inline std::string sus_sweep_scale;
inline int sus_intlevel = 0, sus_intcover = 0;
inline double sus_field_vec[3] = {0, 0, 0};

inline double tensor_low_temp = 0, tensor_high_temp = 0;
inline int tensor_numt = 0;
inline std::string tensor_sweep_scale;
inline int tensor_intlevel = 0, tensor_intcover = 0;
inline double tensor_field_vec[3] = {0, 0, 0};

inline double mag_low_field = 0, mag_high_field = 0;
inline int mag_numb = 0;
inline std::string mag_sweep_scale;
inline int mag_intlevel = 0, mag_intcover = 0;
inline double mag_field_vec[3] = {0, 0, 0};

inline double mce_low_temp = 0, mce_high_temp = 0;
inline int mce_numt = 0;
inline std::string mce_sweep_scale;
inline int mce_intlevel = 0, mce_intcover = 0;
inline double mce_field_vec[3] = {0, 0, 0};

inline double heat_low_temp = 0, heat_high_temp = 0;
inline int heat_numt = 0;
inline std::string heat_sweep_scale;
inline int heat_intlevel = 0, heat_intcover = 0;
inline double heat_field_vec[3] = {0, 0, 0};

inline double epr_low_field = 0, epr_high_field = 0;
inline int epr_numb = 0;
inline std::string epr_sweep_scale;
inline int epr_intlevel = 0, epr_intcover = 0;
inline double epr_field_vec[3] = {0, 0, 0};

inline double zee_low_field = 0, zee_high_field = 0;
inline int zee_numb = 0;
inline std::string zee_sweep_scale;
inline int zee_intlevel = 0, zee_intcover = 0;
inline double zee_field_vec[3] = {0, 0, 0};

inline int sus_numb = 0;        inline RArr<1> sus_fields;     // T
inline int tensor_numb = 0;     inline RArr<1> tensor_fields;  // T
inline int mag_numt = 0;        inline RArr<1> mag_temps;      // K
inline int mce_numb = 0;        inline RArr<1> mce_fields;     // T
inline int heat_numb = 0;       inline RArr<1> heat_fields;    // T
inline int epr_numf = 0;        inline RArr<1> epr_freqs;      // read in GHz, kept in J
inline int epr_numt = 0;        inline RArr<1> epr_temps;      // K
inline int sus_differential = 0;
inline int sus_autoscale = 0;
inline int mag_autoscale = 0;
inline int mce_integration = 0;
inline double mce_mass = 0.0;

// ----------------------------------------------------------- grids and results
inline RArr<1> sus_temps;       // (sus_numt)
inline RArr<1> tensor_temps;    // (tensor_numt)
inline RArr<1> mag_fields;      // (mag_numb)
inline RArr<1> mce_temps;       // (mce_numt)
inline RArr<1> heat_temps;      // (heat_numt)
inline RArr<1> epr_fields;      // (epr_numb)
inline RArr<1> zee_fields;      // (zee_numb)
inline RArr<2> sus_calc;        // (sus_numb, sus_numt)
inline RArr<3> tensor_calc;     // (tensor_numb, tensor_numt, 6)
inline RArr<2> mag_calc;        // (mag_numt, mag_numb)
inline RArr<2> mce_calc;        // (mce_numb, mce_numt)
inline RArr<2> heat_calc;       // (heat_numb, heat_numt)
inline RArr<3> epr_calc;        // (epr_numf, epr_numt, epr_numb)
inline RArr<2> zee_calc;        // (totaldim, zee_numb)
inline RArr<1> levs_calc;       // (totaldim) J
inline RArr<2> g_calc;          // (3, num_mult or totaldim)
inline RArr<3> gdir_calc;       // (3, 3, num_mult or totaldim)
inline int g_numcalc = 0;
inline CArr<3> me_calc;         // (3, totaldim, totaldim)

// ------------------------------------------------------------ experimental data
inline int sus_exp_numt = 0, sus_exp_numb = 0;
inline RArr<1> sus_exp_temps;   inline RArr<2> sus_exp;      // (numb, numt)
inline int mag_exp_numb = 0, mag_exp_numt = 0;
inline RArr<1> mag_exp_fields;  inline RArr<2> mag_exp;      // (numt, numb)
inline int mce_exp_numt = 0, mce_exp_numb = 0;
inline RArr<1> mce_exp_temps;   inline RArr<2> mce_exp;      // (numb, numt)
inline int heat_exp_numt = 0, heat_exp_numb = 0;
inline RArr<1> heat_exp_temps;  inline RArr<2> heat_exp;     // (numb, numt)
inline int tensor_exp_numt = 0, tensor_exp_numb = 0;
inline RArr<1> tensor_exp_temps; inline RArr<3> tensor_exp;  // (numb, numt, 6)
inline int epr_exp_numb = 0, epr_exp_numtf = 0;
inline RArr<1> epr_exp_fields;  inline RArr<3> epr_exp;      // (numf, numt, numb)
inline int levs_numexp = 0;     inline RArr<1> levs_exp;     // cm-1 above the ground level
inline int g_numexp = 0;
inline RArr<2> g_exp;           // (3, g_numexp)
inline RArr<3> gdir_exp;        // (3, 3, g_numexp)
inline RArr<3> me_exp;          // (3, totaldim, totaldim)
inline CArr<4> epr_wave_exp;
inline RArr<3> epr_wave_params;

// -------------------------------------------------------------- fit and survey
inline std::string fitmethod;
inline int fit_nops = 0;
inline IArr<1> fit_n2;          // (100)
inline int fit_npops = 0;
inline Array<std::string, 2> fit_codes;  // (fit_nops, fit_npops), two lower-case letters
inline IArr<3> fit_nums;        // (fit_nops, fit_npops, 3)
inline RArr<1> fit_init;        // (fit_nops)
inline RArr<2> fit_limits;      // (fit_nops, 2)
inline RArr<2> fit_vec;
inline RArr<1> fit_yq;
inline double fitvigour = 0.0;
inline double fittolerance = 0.0;
inline double fitlimit = 0.0;
inline int fit_max_iter = 0;
inline int fit_uncertainties = 0;
inline int fit_npoints = 0;
inline int residualtype = 0;
inline std::string gdir;
inline int fevals = 0;
inline double bestresidual = 0.0;
inline double initresidual = 0.0;
inline int fit_star = 0;
inline RArr<2> star_correlation = detail::make_fixed2(16, 3);
// Line-minimisation data; sized for the largest number of fitted parameters.
inline RArr<1> pcom = detail::make_fixed(1, 102);
inline RArr<1> xicom = detail::make_fixed(1, 102);
inline int ncom = 0;
inline std::string surveytarget;
inline int sur_nops = 0;
inline IArr<1> sur_n2;          // (100)
inline int sur_npops = 0;
inline Array<std::string, 2> sur_codes;
inline IArr<3> sur_nums;
inline RArr<1> sur_init, sur_final;
inline IArr<1> sur_steps;
inline int sur_save = 0;

// ---------------------------------------------------------------- basis tables
inline int totaldim = 0;
inline int maxsnum = 0, maxlnum = 0;
inline IArr<1> locs, locl;
inline IArr<2> basis_lookup;    // (totaldim, maxsnum + maxlnum)
inline IArr<2> coupled_basis;   // (totaldim, maxsnum)
inline IArr<2> s_basis;         // (sdim, maxsnum)
inline int sdim = 0;
inline IArr<2> s_localdim;      // (numblocks, 3)
inline int numblocks = 0;
inline int global_couple_pos = 0;

// ----------------------------------------------------- input-reader bookkeeping
// Index of each block's header line among the kept input lines, 0 when absent.
inline int done_spin = 0, done_orbit = 0, done_metaltype = 0, done_gfac = 0;
inline int done_exch = 0, done_anti = 0, done_inter = 0, done_soc = 0;
inline int done_ored = 0, done_crys = 0, done_shift = 0, done_ion = 0;
inline int done_sus = 0, done_tensor = 0, done_mag = 0, done_mce = 0;
inline int done_heat = 0, done_epr = 0, done_zee = 0, done_survey = 0;
inline int done_fit = 0, done_params = 0;

// ------------------------------------------------- constants and generator state
inline RArr<1> fact = detail::make_fixed(0, 400);
inline double eps = 0.0;
inline double underflow = 0.0;
inline double sfmin = 0.0;
inline double infinity = 0.0;
inline double negative_infinity = 0.0;
inline double d_nan = 0.0;
inline double integer_limit = 0.0;
inline double beta = 0.0;            // Bohr magneton, J/T (set by the input reader)
inline double erg_beta = 0.0;        // Bohr magneton, erg/G
inline double energyconvert = 0.0;   // J per cm-1
inline std::uint32_t random_kiss_x = 0, random_kiss_y = 0, random_kiss_z = 0,
                     random_kiss_w = 0;
inline int largest_6j_index = 0;

// ------------------------------------------------- variables nothing reads
inline int mpi_error1 = 0, mpi_error2 = 0, vecs_numexp = 0;
inline IArr<2> spin_map;
inline RArr<1> store_6j;
inline int xpu = 0;
inline int tf = 0;
inline int maxgpu = 0, plasma_num_cores = 0, show_binning = 0, printed_binning = 0,
           fit_pause = 0;

// ---------------------------------------------------------------- housekeeping
void set_consts();
void deallocate_all();       // returns at once when the abort flag is set
void free_model_state();     // the same freeing, whatever the flag holds
void check_compile_options();
void set_mpi_limits(int& n_items, int& first, int& last);

// True when the letter occurs in the observable letters of the job.
inline bool wants(char letter) { return operationmodeb.find(letter) != std::string::npos; }
// The operation mode's first three characters.
inline std::string mode() { return operationmode.substr(0, 3); }

}  // namespace data
