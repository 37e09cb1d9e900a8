// Module data: the engine's one shared record of a job.
//
// A job's whole state is one value, data::job (a JobState).  Every field starts
// at the value the input reader starts from (the default member initialisers
// below are the reader's defaults), so the reset of a job is one assignment,
// job = JobState{} (free_model_state), and nothing carries over from the job
// before.  Constants computed once per process (the factorials, the machine
// constants) live apart, in data::consts.
//
// The engine's routines name the fields by their module names (data::sus_temps,
// data::lamda, data::epr_numb, ...): each is a reference into data::job or
// data::consts, declared after the structures.  The site count is
// data::num_sites, a name no local variable takes by accident.
//
// Fixed-length character variables of the model are held as std::string without
// their trailing blanks.  Angular momenta and projections are stored doubled.
// Array shapes are given in terms of num_sites (n), totaldim and the counts of
// the observables.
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
// An array allocated (and zeroed) with the given dimensions.
template <class A, class... D>
A allocated(D... dims) {
  A a;
  a.allocate(dims...);
  return a;
}
}  // namespace detail

// The largest doubled spin of a monomer impurity that the engine computes (S = 7/2).
inline constexpr int kMaxImpurityTwoS = 7;

// The sweep settings of one observable: the ends, point count and spacing of its
// temperature or field grid, and the orientation setting of its field (a powder
// grid of powder::zcw, or one direction).
struct Sweep {
  double low = 0.0;           // first grid value: K on a temperature axis, T on a field axis
  double high = 0.0;          // last grid value
  int points = 0;             // number of grid points
  std::string scale = "lin";  // "lin" or "log" spacing
  int intlevel = 0;           // orientation grid level (-2 one direction, -1 x/y/z average)
  int intcover = 0;           // orientation coverage (0 the vector below, 1-3 an axis, ...)
  double field_vec[3] = {0.0, 0.0, 1.0};  // the field direction of a single-vector setting
};

// Constants computed once per process by set_consts.
struct Constants {
  RArr<1> fact = detail::allocated<RArr<1>>(Dim{0, 400});  // k!, k = 0..400
  double eps = 0.0;                // unit roundoff, dlamch("E")
  double underflow = 0.0;          // dlamch("U")
  double sfmin = 0.0;              // dlamch("S")
  double infinity = 0.0;
  double negative_infinity = 0.0;
  double d_nan = 0.0;              // a quiet NaN
  double integer_limit = 0.0;      // largest dimension a job may have, 2147483646
  bool computed = false;           // set_consts has run
};

// The mode and the observable letters of a job whose input gives no opmode line.
inline constexpr const char* kDefaultMode = "sim";
inline constexpr const char* kDefaultLetters = "l";

struct JobState {
  // ------------------------------------------------------------- job and run
  std::string workdir;            // the job's directory, the file system's bytes
  std::string jobtitle;           // the job name (input file name without ".input")
  void* ptr_to_c_code = nullptr;  // the window's handle, handed back to the callbacks
  std::string operationmode = kDefaultMode;  // first three characters: sim fit sur cou mat wav
  std::string operationmodeb = kDefaultLetters;  // observable letters
  int approx = 0;
  int maxcpu = -1;                // the input's maxcpu (>= 0); -1 when the input has none
  int thread_cap = 0;             // most threads a team could be given, 0 until one was cut
  bool thread_note = false;       // the run log has said that a team was cut
  int noprint = 0;
  int high_prec = 0;
  int fullwf = 0;
  int singlextal = 0;
  int printpercent = 0;
  std::string single_ion;
  int uncert_in_progress = 0;
  std::string savetxt = std::string(10000, ' ');  // scratch line of the engine thread
  std::string versionholder;
  int start_time[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // y, mo, d, utc offset, h, mi, s, ms
  int mpi_rank = 0;
  int mpi_size = 1;
  int mpi_local_size = 1;
  int mpi_local_rank = 0;
  int global_total = 0;
  int global_percent = 0;
  // Set by the input reader once the input has passed every check.
  double beta = 0.0;               // Bohr magneton, J/T
  double erg_beta = 0.0;           // Bohr magneton, erg/G
  double energyconvert = 0.0;      // J per cm-1

  // ------------------------------------------------------ spin system and model
  int num_sites = 0;
  IArr<1> twos;                   // (n)
  IArr<1> twol;                   // (n)
  IArr<1> metaltype;              // (n)
  IArr<1> ln_j;                   // (n)
  RArr<2> gfactor;                // (3, n)
  ModelParams model;              // lamda, orbred, exmat, gmat, a2, a4, a6
  RArr<1> sf2, sf4, sf6;          // (n)
  int nooef = 0;
  IArr<1> do_rotate;              // (n)
  IArr<1> force_cubic;            // (n)
  IArr<1> d_not_b20;              // (n)
  RArr<3> jss;                    // (n, n, 3)
  RArr<3> dss;                    // (n, n, 3)
  IArr<2> do_exrotate;            // (n, n)
  IArr<2> jj_not_ss;              // (n, n)
  int use_interaction_matrix = 0;
  RArr<1> energy_shift;           // (n)
  int aniso = 1;
  int ored_only_zeeman = 0;
  double static_field_magnitude = 0.0;                  // T
  double static_field_direction[3] = {0.0, 0.0, 1.0};
  int given_multiplicities = 0;
  int num_mult = 0;
  IArr<1> gtendegen;              // (num_mult or totaldim)
  double sus_tip = 0.0;
  double sus_zj = 0.0;
  int imps = 0;                   // doubled spin of a monomer impurity, 1 to kMaxImpurityTwoS
  double impquant = 0.0;
  double heat_lattice[2] = {0.0, 0.0};  // Debye temperature, exponent
  std::string space_group = "P1";
  double unit_cell[6] = {10.0, 10.0, 10.0, 90.0, 90.0, 90.0};

  // -------------------------------------------------------------------- EPR
  EprInputs epr;                  // widths, strains and rotations
  IArr<1> epr_type;               // (epr_numf)
  int epr_normalise = 1;
  int epr_parallel_mode = 0;
  int epr_do_subspace = 0;
  int epr_subdim = 0;
  CArr<2> epr_pert_vecs;          // (totaldim, totaldim)
  RArr<1> epr_pert_vals;          // (totaldim)
  IArr<1> epr_iso_g_strain;       // (n)
  IArr<2> epr_iso_ex_strain;      // (n, n)
  RArr<3> epr_strain_gmat;        // (3, 3, n)
  int wavelet_error = 0;

  // -------------------------------------------------------- property settings
  Sweep sus_sweep{1.8, 300.0, 250, "lin", -1, 2};      // temperatures
  Sweep tensor_sweep{0.01, 300.0, 250, "lin"};         // temperatures
  Sweep mag_sweep{0.0, 7.0, 10, "lin", 3, 2};          // fields
  Sweep mce_sweep{1.8, 50.0, 250, "lin", 3, 2};        // temperatures
  Sweep heat_sweep{0.5, 20.0, 250, "log", 3, 2};       // temperatures
  Sweep epr_sweep{0.0, 1.6, 250, "lin", 6, 2};         // fields
  Sweep zee_sweep{0.0, 7.0, 250, "lin", -2, 3};        // fields
  int sus_numb = 0;     RArr<1> sus_fields;     // T
  int tensor_numb = 0;  RArr<1> tensor_fields;  // T
  int mag_numt = 0;     RArr<1> mag_temps;      // K
  int mce_numb = 0;     RArr<1> mce_fields;     // T
  int heat_numb = 0;    RArr<1> heat_fields;    // T
  int epr_numf = 0;     RArr<1> epr_freqs;      // read in GHz, kept in J
  int epr_numt = 0;     RArr<1> epr_temps;      // K
  int sus_differential = 0;
  int sus_autoscale = 0;
  int mag_autoscale = 0;
  int mce_integration = 50;
  double mce_mass = 2000.0;

  // -------------------------------------------------------- grids and results
  RArr<1> sus_temps;              // (sus_numt)
  RArr<1> tensor_temps;           // (tensor_numt)
  RArr<1> mag_fields;             // (mag_numb)
  RArr<1> mce_temps;              // (mce_numt)
  RArr<1> heat_temps;             // (heat_numt)
  RArr<1> epr_fields;             // (epr_numb)
  RArr<1> zee_fields;             // (zee_numb)
  RArr<2> sus_calc;               // (sus_numb, sus_numt)
  RArr<3> tensor_calc;            // (tensor_numb, tensor_numt, 6)
  RArr<2> mag_calc;               // (mag_numt, mag_numb)
  RArr<2> mce_calc;               // (mce_numb, mce_numt)
  RArr<2> heat_calc;              // (heat_numb, heat_numt)
  RArr<3> epr_calc;               // (epr_numf, epr_numt, epr_numb)
  RArr<2> zee_calc;               // (totaldim, zee_numb)
  RArr<1> levs_calc;              // (totaldim) J
  RArr<2> g_calc;                 // (3, num_mult or totaldim)
  RArr<3> gdir_calc;              // (3, 3, num_mult or totaldim)
  int g_numcalc = 0;
  CArr<3> me_calc;                // (3, totaldim, totaldim)

  // -------------------------------------------------------- experimental data
  int sus_exp_numt = 0, sus_exp_numb = 0;
  RArr<1> sus_exp_temps;   RArr<2> sus_exp;      // (numb, numt)
  int mag_exp_numb = 0, mag_exp_numt = 0;
  RArr<1> mag_exp_fields;  RArr<2> mag_exp;      // (numt, numb)
  int mce_exp_numt = 0, mce_exp_numb = 0;
  RArr<1> mce_exp_temps;   RArr<2> mce_exp;      // (numb, numt)
  int heat_exp_numt = 0, heat_exp_numb = 0;
  RArr<1> heat_exp_temps;  RArr<2> heat_exp;     // (numb, numt)
  int tensor_exp_numt = 0, tensor_exp_numb = 0;
  RArr<1> tensor_exp_temps; RArr<3> tensor_exp;  // (numb, numt, 6)
  int epr_exp_numb = 0, epr_exp_numtf = 0;
  RArr<1> epr_exp_fields;  RArr<3> epr_exp;      // (numf, numt, numb)
  int levs_numexp = 0;     RArr<1> levs_exp;     // cm-1 above the ground level
  int g_numexp = 0;
  RArr<2> g_exp;                  // (3, g_numexp)
  RArr<3> gdir_exp;               // (3, 3, g_numexp)
  RArr<3> me_exp;                 // (3, totaldim, totaldim)
  CArr<4> epr_wave_exp;
  RArr<3> epr_wave_params;

  // ----------------------------------------------------------- fit and survey
  std::string fitmethod = "simplex";
  int fit_nops = 0;
  IArr<1> fit_n2 = detail::allocated<IArr<1>>(100);  // targets per parameter
  int fit_npops = 0;
  Array<std::string, 2> fit_codes;  // (fit_nops, fit_npops), two lower-case letters
  IArr<3> fit_nums;               // (fit_nops, fit_npops, 3)
  RArr<1> fit_init;               // (fit_nops)
  RArr<2> fit_limits;             // (fit_nops, 2)
  RArr<2> fit_vec;
  RArr<1> fit_yq;
  double fitvigour = 0.1;
  double fittolerance = 1000.0 * 0x1p-53;  // 1000 eps
  double fitlimit = 12.0;
  int fit_max_iter = 2147483646;
  int fit_uncertainties = 1;
  int fit_npoints = 0;
  int residualtype = 0;
  std::string gdir = "xyz";
  int fevals = 0;
  double bestresidual = 0.0;
  double initresidual = 0.0;
  int fit_star = 0;
  RArr<2> star_correlation = detail::allocated<RArr<2>>(16, 3);
  // Line-minimisation data; sized for the largest number of fitted parameters.
  RArr<1> pcom = detail::allocated<RArr<1>>(102);
  RArr<1> xicom = detail::allocated<RArr<1>>(102);
  int ncom = 0;
  std::string surveytarget = "residual";
  int sur_nops = 0;
  IArr<1> sur_n2 = detail::allocated<IArr<1>>(100);  // targets per parameter
  int sur_npops = 0;
  Array<std::string, 2> sur_codes;
  IArr<3> sur_nums;
  RArr<1> sur_init, sur_final;
  IArr<1> sur_steps;
  int sur_save = 0;

  // ------------------------------------------------------------- basis tables
  int totaldim = 0;
  int maxsnum = 0, maxlnum = 0;
  IArr<1> locs, locl;
  IArr<2> basis_lookup;           // (totaldim, maxsnum + maxlnum)
  IArr<2> coupled_basis;          // (totaldim, maxsnum)
  IArr<2> s_basis;                // (sdim, maxsnum)
  int sdim = 0;
  IArr<2> s_localdim;             // (numblocks, 3)
  int numblocks = 0;
  int global_couple_pos = 0;

  // -------------------------------------------------- input-reader bookkeeping
  // Index of each block's header line among the kept input lines, 0 when absent.
  int done_spin = 0, done_orbit = 0, done_metaltype = 0, done_gfac = 0;
  int done_exch = 0, done_anti = 0, done_inter = 0, done_soc = 0;
  int done_ored = 0, done_crys = 0, done_shift = 0, done_ion = 0;
  int done_sus = 0, done_tensor = 0, done_mag = 0, done_mce = 0;
  int done_heat = 0, done_epr = 0, done_zee = 0, done_survey = 0;
  int done_fit = 0, done_params = 0;

  // ------------------------------------------------------------ generator state
  std::uint32_t random_kiss_x = 0, random_kiss_y = 0, random_kiss_z = 0, random_kiss_w = 0;
  int largest_6j_index = 1;

  // ------------------------------------------------------ variables nothing reads
  int mpi_error1 = 0, mpi_error2 = 0, vecs_numexp = 0;
  IArr<2> spin_map;
  RArr<1> store_6j;
  int xpu = 0;
  int tf = 0;
  int maxgpu = 0, plasma_num_cores = 2, show_binning = 0, printed_binning = 0, fit_pause = 0;
};

inline Constants consts;
inline JobState job;

// ------------------------------------------------------------------ constants
inline RArr<1>& fact = consts.fact;
inline double& eps = consts.eps;
inline double& underflow = consts.underflow;
inline double& sfmin = consts.sfmin;
inline double& infinity = consts.infinity;
inline double& negative_infinity = consts.negative_infinity;
inline double& d_nan = consts.d_nan;
inline double& integer_limit = consts.integer_limit;

// ---------------------------------------------------------------- job and run
inline std::string& workdir = job.workdir;
inline std::string& jobtitle = job.jobtitle;
inline void*& ptr_to_c_code = job.ptr_to_c_code;
inline std::string& operationmode = job.operationmode;
inline std::string& operationmodeb = job.operationmodeb;
inline int& approx = job.approx;
inline int& maxcpu = job.maxcpu;
inline int& noprint = job.noprint;
inline int& high_prec = job.high_prec;
inline int& fullwf = job.fullwf;
inline int& singlextal = job.singlextal;
inline int& printpercent = job.printpercent;
inline std::string& single_ion = job.single_ion;
inline int& uncert_in_progress = job.uncert_in_progress;
inline std::string& savetxt = job.savetxt;
inline std::string& versionholder = job.versionholder;
inline int (&start_time)[8] = job.start_time;
inline int& mpi_rank = job.mpi_rank;
inline int& mpi_size = job.mpi_size;
inline int& mpi_local_size = job.mpi_local_size;
inline int& mpi_local_rank = job.mpi_local_rank;
inline int& global_total = job.global_total;
inline int& global_percent = job.global_percent;
inline double& beta = job.beta;
inline double& erg_beta = job.erg_beta;
inline double& energyconvert = job.energyconvert;

// ------------------------------------------------- spin system and model parameters
inline int& num_sites = job.num_sites;
inline IArr<1>& twos = job.twos;
inline IArr<1>& twol = job.twol;
inline IArr<1>& metaltype = job.metaltype;
inline IArr<1>& ln_j = job.ln_j;
inline RArr<2>& gfactor = job.gfactor;
inline RArr<3>& gmat = job.model.gmat;
inline RArr<2>& lamda = job.model.lamda;
inline RArr<1>& orbred = job.model.orbred;
inline RArr<2>& a2 = job.model.a2;
inline RArr<2>& a4 = job.model.a4;
inline RArr<2>& a6 = job.model.a6;
inline RArr<1>& sf2 = job.sf2;
inline RArr<1>& sf4 = job.sf4;
inline RArr<1>& sf6 = job.sf6;
inline int& nooef = job.nooef;
inline RArr<2>& cfp_rot = job.epr.cfp_rot;
inline IArr<1>& do_rotate = job.do_rotate;
inline IArr<1>& force_cubic = job.force_cubic;
inline IArr<1>& d_not_b20 = job.d_not_b20;
inline RArr<3>& jss = job.jss;
inline RArr<3>& dss = job.dss;
inline RArr<4>& exmat = job.model.exmat;
inline RArr<3>& ex_rot = job.epr.ex_rot;
inline IArr<2>& do_exrotate = job.do_exrotate;
inline IArr<2>& jj_not_ss = job.jj_not_ss;
inline int& use_interaction_matrix = job.use_interaction_matrix;
inline RArr<1>& energy_shift = job.energy_shift;
inline int& aniso = job.aniso;
inline int& ored_only_zeeman = job.ored_only_zeeman;
inline double& static_field_magnitude = job.static_field_magnitude;
inline double (&static_field_direction)[3] = job.static_field_direction;
inline int& given_multiplicities = job.given_multiplicities;
inline int& num_mult = job.num_mult;
inline IArr<1>& gtendegen = job.gtendegen;
inline double& sus_tip = job.sus_tip;
inline double& sus_zj = job.sus_zj;
inline int& imps = job.imps;
inline double& impquant = job.impquant;
inline double (&heat_lattice)[2] = job.heat_lattice;
inline std::string& space_group = job.space_group;
inline double (&unit_cell)[6] = job.unit_cell;

// ------------------------------------------------------------ EPR model and strains
inline RArr<2>& epr_linewidth = job.epr.linewidth;
inline RArr<1>& epr_voigt = job.epr.voigt;
inline RArr<1>& epr_mosaic = job.epr.mosaic;
inline IArr<1>& epr_type = job.epr_type;
inline int& epr_normalise = job.epr_normalise;
inline int& epr_parallel_mode = job.epr_parallel_mode;
inline int& epr_do_subspace = job.epr_do_subspace;
inline int& epr_subdim = job.epr_subdim;
inline CArr<2>& epr_pert_vecs = job.epr_pert_vecs;
inline RArr<1>& epr_pert_vals = job.epr_pert_vals;
inline IArr<1>& epr_iso_g_strain = job.epr_iso_g_strain;
inline IArr<2>& epr_iso_ex_strain = job.epr_iso_ex_strain;
inline RArr<2>& epr_strain_lamda = job.epr.strain_lamda;
inline RArr<1>& epr_strain_orbred = job.epr.strain_orbred;
inline RArr<2>& epr_strain_gfactor = job.epr.strain_gfactor;
inline RArr<3>& epr_strain_gmat = job.epr_strain_gmat;
inline RArr<3>& epr_strain_jss = job.epr.strain_jss;
inline RArr<3>& epr_strain_dss = job.epr.strain_dss;
inline RArr<4>& epr_strain_exmat = job.epr.strain_exmat;
inline RArr<2>& epr_strain_a2 = job.epr.strain_a2;
inline RArr<2>& epr_strain_a4 = job.epr.strain_a4;
inline RArr<2>& epr_strain_a6 = job.epr.strain_a6;
inline int& wavelet_error = job.wavelet_error;

// ------------------------------------------------------------ property settings
inline double& sus_low_temp = job.sus_sweep.low;
inline double& sus_high_temp = job.sus_sweep.high;
inline int& sus_numt = job.sus_sweep.points;
inline std::string& sus_sweep_scale = job.sus_sweep.scale;
inline int& sus_intlevel = job.sus_sweep.intlevel;
inline int& sus_intcover = job.sus_sweep.intcover;
inline double (&sus_field_vec)[3] = job.sus_sweep.field_vec;

inline double& tensor_low_temp = job.tensor_sweep.low;
inline double& tensor_high_temp = job.tensor_sweep.high;
inline int& tensor_numt = job.tensor_sweep.points;
inline std::string& tensor_sweep_scale = job.tensor_sweep.scale;
inline int& tensor_intlevel = job.tensor_sweep.intlevel;
inline int& tensor_intcover = job.tensor_sweep.intcover;
inline double (&tensor_field_vec)[3] = job.tensor_sweep.field_vec;

inline double& mag_low_field = job.mag_sweep.low;
inline double& mag_high_field = job.mag_sweep.high;
inline int& mag_numb = job.mag_sweep.points;
inline std::string& mag_sweep_scale = job.mag_sweep.scale;
inline int& mag_intlevel = job.mag_sweep.intlevel;
inline int& mag_intcover = job.mag_sweep.intcover;
inline double (&mag_field_vec)[3] = job.mag_sweep.field_vec;

inline double& mce_low_temp = job.mce_sweep.low;
inline double& mce_high_temp = job.mce_sweep.high;
inline int& mce_numt = job.mce_sweep.points;
inline std::string& mce_sweep_scale = job.mce_sweep.scale;
inline int& mce_intlevel = job.mce_sweep.intlevel;
inline int& mce_intcover = job.mce_sweep.intcover;
inline double (&mce_field_vec)[3] = job.mce_sweep.field_vec;

inline double& heat_low_temp = job.heat_sweep.low;
inline double& heat_high_temp = job.heat_sweep.high;
inline int& heat_numt = job.heat_sweep.points;
inline std::string& heat_sweep_scale = job.heat_sweep.scale;
inline int& heat_intlevel = job.heat_sweep.intlevel;
inline int& heat_intcover = job.heat_sweep.intcover;
inline double (&heat_field_vec)[3] = job.heat_sweep.field_vec;

inline double& epr_low_field = job.epr_sweep.low;
inline double& epr_high_field = job.epr_sweep.high;
inline int& epr_numb = job.epr_sweep.points;
inline std::string& epr_sweep_scale = job.epr_sweep.scale;
inline int& epr_intlevel = job.epr_sweep.intlevel;
inline int& epr_intcover = job.epr_sweep.intcover;
inline double (&epr_field_vec)[3] = job.epr_sweep.field_vec;

inline double& zee_low_field = job.zee_sweep.low;
inline double& zee_high_field = job.zee_sweep.high;
inline int& zee_numb = job.zee_sweep.points;
inline std::string& zee_sweep_scale = job.zee_sweep.scale;
inline int& zee_intlevel = job.zee_sweep.intlevel;
inline int& zee_intcover = job.zee_sweep.intcover;
inline double (&zee_field_vec)[3] = job.zee_sweep.field_vec;

inline int& sus_numb = job.sus_numb;
inline RArr<1>& sus_fields = job.sus_fields;
inline int& tensor_numb = job.tensor_numb;
inline RArr<1>& tensor_fields = job.tensor_fields;
inline int& mag_numt = job.mag_numt;
inline RArr<1>& mag_temps = job.mag_temps;
inline int& mce_numb = job.mce_numb;
inline RArr<1>& mce_fields = job.mce_fields;
inline int& heat_numb = job.heat_numb;
inline RArr<1>& heat_fields = job.heat_fields;
inline int& epr_numf = job.epr_numf;
inline RArr<1>& epr_freqs = job.epr_freqs;
inline int& epr_numt = job.epr_numt;
inline RArr<1>& epr_temps = job.epr_temps;
inline int& sus_differential = job.sus_differential;
inline int& sus_autoscale = job.sus_autoscale;
inline int& mag_autoscale = job.mag_autoscale;
inline int& mce_integration = job.mce_integration;
inline double& mce_mass = job.mce_mass;

// ----------------------------------------------------------- grids and results
inline RArr<1>& sus_temps = job.sus_temps;
inline RArr<1>& tensor_temps = job.tensor_temps;
inline RArr<1>& mag_fields = job.mag_fields;
inline RArr<1>& mce_temps = job.mce_temps;
inline RArr<1>& heat_temps = job.heat_temps;
inline RArr<1>& epr_fields = job.epr_fields;
inline RArr<1>& zee_fields = job.zee_fields;
inline RArr<2>& sus_calc = job.sus_calc;
inline RArr<3>& tensor_calc = job.tensor_calc;
inline RArr<2>& mag_calc = job.mag_calc;
inline RArr<2>& mce_calc = job.mce_calc;
inline RArr<2>& heat_calc = job.heat_calc;
inline RArr<3>& epr_calc = job.epr_calc;
inline RArr<2>& zee_calc = job.zee_calc;
inline RArr<1>& levs_calc = job.levs_calc;
inline RArr<2>& g_calc = job.g_calc;
inline RArr<3>& gdir_calc = job.gdir_calc;
inline int& g_numcalc = job.g_numcalc;
inline CArr<3>& me_calc = job.me_calc;

// ------------------------------------------------------------ experimental data
inline int& sus_exp_numt = job.sus_exp_numt;
inline int& sus_exp_numb = job.sus_exp_numb;
inline RArr<1>& sus_exp_temps = job.sus_exp_temps;
inline RArr<2>& sus_exp = job.sus_exp;
inline int& mag_exp_numb = job.mag_exp_numb;
inline int& mag_exp_numt = job.mag_exp_numt;
inline RArr<1>& mag_exp_fields = job.mag_exp_fields;
inline RArr<2>& mag_exp = job.mag_exp;
inline int& mce_exp_numt = job.mce_exp_numt;
inline int& mce_exp_numb = job.mce_exp_numb;
inline RArr<1>& mce_exp_temps = job.mce_exp_temps;
inline RArr<2>& mce_exp = job.mce_exp;
inline int& heat_exp_numt = job.heat_exp_numt;
inline int& heat_exp_numb = job.heat_exp_numb;
inline RArr<1>& heat_exp_temps = job.heat_exp_temps;
inline RArr<2>& heat_exp = job.heat_exp;
inline int& tensor_exp_numt = job.tensor_exp_numt;
inline int& tensor_exp_numb = job.tensor_exp_numb;
inline RArr<1>& tensor_exp_temps = job.tensor_exp_temps;
inline RArr<3>& tensor_exp = job.tensor_exp;
inline int& epr_exp_numb = job.epr_exp_numb;
inline int& epr_exp_numtf = job.epr_exp_numtf;
inline RArr<1>& epr_exp_fields = job.epr_exp_fields;
inline RArr<3>& epr_exp = job.epr_exp;
inline int& levs_numexp = job.levs_numexp;
inline RArr<1>& levs_exp = job.levs_exp;
inline int& g_numexp = job.g_numexp;
inline RArr<2>& g_exp = job.g_exp;
inline RArr<3>& gdir_exp = job.gdir_exp;
inline RArr<3>& me_exp = job.me_exp;
inline CArr<4>& epr_wave_exp = job.epr_wave_exp;
inline RArr<3>& epr_wave_params = job.epr_wave_params;

// -------------------------------------------------------------- fit and survey
inline std::string& fitmethod = job.fitmethod;
inline int& fit_nops = job.fit_nops;
inline IArr<1>& fit_n2 = job.fit_n2;
inline int& fit_npops = job.fit_npops;
inline Array<std::string, 2>& fit_codes = job.fit_codes;
inline IArr<3>& fit_nums = job.fit_nums;
inline RArr<1>& fit_init = job.fit_init;
inline RArr<2>& fit_limits = job.fit_limits;
inline RArr<2>& fit_vec = job.fit_vec;
inline RArr<1>& fit_yq = job.fit_yq;
inline double& fitvigour = job.fitvigour;
inline double& fittolerance = job.fittolerance;
inline double& fitlimit = job.fitlimit;
inline int& fit_max_iter = job.fit_max_iter;
inline int& fit_uncertainties = job.fit_uncertainties;
inline int& fit_npoints = job.fit_npoints;
inline int& residualtype = job.residualtype;
inline std::string& gdir = job.gdir;
inline int& fevals = job.fevals;
inline double& bestresidual = job.bestresidual;
inline double& initresidual = job.initresidual;
inline int& fit_star = job.fit_star;
inline RArr<2>& star_correlation = job.star_correlation;
inline RArr<1>& pcom = job.pcom;
inline RArr<1>& xicom = job.xicom;
inline int& ncom = job.ncom;
inline std::string& surveytarget = job.surveytarget;
inline int& sur_nops = job.sur_nops;
inline IArr<1>& sur_n2 = job.sur_n2;
inline int& sur_npops = job.sur_npops;
inline Array<std::string, 2>& sur_codes = job.sur_codes;
inline IArr<3>& sur_nums = job.sur_nums;
inline RArr<1>& sur_init = job.sur_init;
inline RArr<1>& sur_final = job.sur_final;
inline IArr<1>& sur_steps = job.sur_steps;
inline int& sur_save = job.sur_save;

// ---------------------------------------------------------------- basis tables
inline int& totaldim = job.totaldim;
inline int& maxsnum = job.maxsnum;
inline int& maxlnum = job.maxlnum;
inline IArr<1>& locs = job.locs;
inline IArr<1>& locl = job.locl;
inline IArr<2>& basis_lookup = job.basis_lookup;
inline IArr<2>& coupled_basis = job.coupled_basis;
inline IArr<2>& s_basis = job.s_basis;
inline int& sdim = job.sdim;
inline IArr<2>& s_localdim = job.s_localdim;
inline int& numblocks = job.numblocks;
inline int& global_couple_pos = job.global_couple_pos;

// ----------------------------------------------------- input-reader bookkeeping
inline int& done_spin = job.done_spin;
inline int& done_orbit = job.done_orbit;
inline int& done_metaltype = job.done_metaltype;
inline int& done_gfac = job.done_gfac;
inline int& done_exch = job.done_exch;
inline int& done_anti = job.done_anti;
inline int& done_inter = job.done_inter;
inline int& done_soc = job.done_soc;
inline int& done_ored = job.done_ored;
inline int& done_crys = job.done_crys;
inline int& done_shift = job.done_shift;
inline int& done_ion = job.done_ion;
inline int& done_sus = job.done_sus;
inline int& done_tensor = job.done_tensor;
inline int& done_mag = job.done_mag;
inline int& done_mce = job.done_mce;
inline int& done_heat = job.done_heat;
inline int& done_epr = job.done_epr;
inline int& done_zee = job.done_zee;
inline int& done_survey = job.done_survey;
inline int& done_fit = job.done_fit;
inline int& done_params = job.done_params;

// ------------------------------------------------------------ generator state
inline std::uint32_t& random_kiss_x = job.random_kiss_x;
inline std::uint32_t& random_kiss_y = job.random_kiss_y;
inline std::uint32_t& random_kiss_z = job.random_kiss_z;
inline std::uint32_t& random_kiss_w = job.random_kiss_w;
inline int& largest_6j_index = job.largest_6j_index;

// ------------------------------------------------- variables nothing reads
inline int& mpi_error1 = job.mpi_error1;
inline int& mpi_error2 = job.mpi_error2;
inline int& vecs_numexp = job.vecs_numexp;
inline IArr<2>& spin_map = job.spin_map;
inline RArr<1>& store_6j = job.store_6j;
inline int& xpu = job.xpu;
inline int& tf = job.tf;
inline int& maxgpu = job.maxgpu;
inline int& plasma_num_cores = job.plasma_num_cores;
inline int& show_binning = job.show_binning;
inline int& printed_binning = job.printed_binning;
inline int& fit_pause = job.fit_pause;

// ---------------------------------------------------------------- housekeeping
// The constants (computed on the first call) and the per-job generator seed.
void set_consts();
void deallocate_all();       // returns at once when the abort flag is set
void free_model_state();     // the reset job = JobState{}, whatever the flag holds
void check_compile_options();
void set_mpi_limits(int& n_items, int& first, int& last);

// True when the letter occurs in the observable letters of the job.
inline bool wants(char letter) { return operationmodeb.find(letter) != std::string::npos; }
// The mode a mode word names: its first three characters.
inline std::string mode_of(const std::string& word) { return word.substr(0, 3); }
// The operation mode's first three characters.
inline std::string mode() { return mode_of(operationmode); }

}  // namespace data
