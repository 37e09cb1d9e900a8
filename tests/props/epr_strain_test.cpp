// Strain operators: the expectation value of each strained parameter's operator
// in the eigenstates equals the derivative of the level energy by that
// parameter (Hellmann-Feynman), found by finite differences of directly
// diagonalised Hamiltonians; rotated sites and pairs take their parameters'
// rotated directions.  Also the count of strained parameters against the
// operators built.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/rotate.h"
#include "epr_fixture.h"
#include "props/epr_strains.h"

namespace {

using epr_test::Epr;
using cplx = std::complex<double>;

const double kField[3] = {0.3, 0.4, 0.5};

// A 3 x 3 unit matrix with the given entries, rotated by Euler angles.
std::vector<double> rotated(std::vector<std::pair<int, int>> ones, std::vector<double> minus,
                            const double angles[3]) {
  std::vector<double> u(9, 0.0);
  for (std::size_t k = 0; k < ones.size(); ++k)
    u[static_cast<std::size_t>(ones[k].first - 1 + 3 * (ones[k].second - 1))] = k < minus.size() ? minus[k] : 1.0;
  data::rotate_mat(angles[0], angles[1], angles[2], u.data());
  return u;
}

class EprStrain : public Epr {
 protected:
  const double site_rot[3] = {20.0, 35.0, 50.0};
  const double pair_rot[3] = {10.0, 70.0, -30.0};

  // Site 1: S = 3 with a low-symmetry crystal field, rotated; site 2: S = 1/2;
  // anisotropic and antisymmetric exchange between them, the pair rotated.
  void spin_model() {
    spins({6, 1});
    data::aniso = 1;
    data::metaltype(1) = 2;
    data::a2(1, 0) = 0.4;
    data::a2(1, 2) = 0.15;
    data::a2(1, -1) = 0.07;
    data::a4(1, 3) = 0.002;
    data::gmat(1, 1, 1) = 2.05;
    data::gmat(2, 3, 1) = 0.03;
    data::gmat(3, 2, 1) = 0.03;
    const double ex[3][3] = {{-1.2, 0.3, -0.1}, {-0.3, -0.9, 0.2}, {0.1, -0.2, -1.5}};
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) data::exmat(p + 1, q + 1, 1, 2) = ex[p][q];
    data::do_rotate(1) = 1;
    data::do_exrotate(1, 2) = 1;
    for (int c = 1; c <= 3; ++c) {
      data::cfp_rot(1, c) = site_rot[c - 1];
      data::ex_rot(1, 2, c) = pair_rot[c - 1];
    }
  }
  // One site with S = 1/2 and L = 1: spin-orbit coupling and a crystal field on L.
  void orbital_model(double kappa) {
    model({1}, 2.0, {2});
    broadening_inputs();
    data::aniso = 1;
    data::metaltype(1) = 1;
    data::lamda(1, 1) = 30.0;
    data::lamda(1, 2) = 2.0;
    data::a2(1, 0) = 15.0;
    data::a2(1, 2) = 4.0;
    data::orbred(1) = kappa;
  }

  // Compares the one operator built for the strain set up by the caller with the
  // finite difference of the levels along the parameter direction `shift`.
  void check(const std::string& what, const std::function<void(data::ModelParams&, double)>& shift,
             double h) {
    SCOPED_TRACE(what);
    std::vector<props::epr::StrainOperator> ops;
    ASSERT_TRUE(props::epr::build_strain_operators(data::job.model, data::job.epr, ops));
    ASSERT_EQ(ops.size(), 1u);
    const int td = data::totaldim;
    data::CArr<2> v;
    const std::vector<double> e = epr_test::levels_at(kField, data::job.model, &v);
    data::CArr<2> a;
    a.allocate(td, td);
    const props::epr::StrainOperator& op = ops[0];
    if (op.has_field && op.has_constant) op.field.hamiltonian(kField, op.constant, a);
    else if (op.has_field) op.field.zeeman(kField, a);
    else a = op.constant;
    std::vector<double> d(static_cast<std::size_t>(td));
    ang_mom::Workspace ws;
    ang_mom::diagonal_expectation('I', td, nullptr, v.data(), nullptr, a.data(), d.data(), ws);

    data::ModelParams up = data::job.model, down = data::job.model;
    shift(up, h);
    shift(down, -h);
    const std::vector<double> ep = epr_test::levels_at(kField, up);
    const std::vector<double> em = epr_test::levels_at(kField, down);
    double scale = 0.0;
    for (int i = 0; i < td; ++i) scale = std::max(scale, std::fabs(ep[i] - em[i]) / (2 * h));
    ASSERT_GT(scale, 0.0);
    for (int i = 0; i < td; ++i) {
      // Levels closer than ~0.005 cm-1 to a neighbour are left out.
      const bool isolated = (i == 0 || e[i] - e[i - 1] > 1e-25) &&
                            (i == td - 1 || e[i + 1] - e[i] > 1e-25);
      if (!isolated) continue;
      EXPECT_NEAR(d[static_cast<std::size_t>(i)], (ep[i] - em[i]) / (2 * h), 1e-5 * scale) << i;
    }
  }
};

TEST_F(EprStrain, OperatorsAreTheLevelDerivatives) {
  const double* sr = site_rot;
  const double* pr = pair_rot;
  auto add_matrix = [](data::RArr<4>& ex, const std::vector<double>& u, double h) {
    for (int p = 1; p <= 3; ++p)
      for (int q = 1; q <= 3; ++q) ex(p, q, 1, 2) += h * u[static_cast<std::size_t>(p - 1 + 3 * (q - 1))];
  };
  auto add_g = [](data::RArr<3>& g, int site, const std::vector<double>& u, double h) {
    for (int p = 1; p <= 3; ++p)
      for (int q = 1; q <= 3; ++q) g(p, q, site) += h * u[static_cast<std::size_t>(p - 1 + 3 * (q - 1))];
  };
  // Rank-k unit row q, rotated, added to the site's crystal field.
  auto add_cf = [sr](data::ModelParams& m, int k, int q, double h) {
    double b2[5] = {0}, b4[9] = {0}, b6[13] = {0};
    (k == 2 ? b2[q + 2] : k == 4 ? b4[q + 4] : b6[q + 6]) = 1.0;
    data::rotate_cfp(sr[0], sr[1], sr[2], b2, b4, b6);
    for (int r = -2; r <= 2; ++r) m.a2(1, r) += h * b2[r + 2];
    for (int r = -4; r <= 4; ++r) m.a4(1, r) += h * b4[r + 4];
    for (int r = -6; r <= 6; ++r) m.a6(1, r) += h * b6[r + 6];
  };
  const double h = 1e-7;

  spin_model();
  data::epr_iso_ex_strain(1, 2) = 1;
  for (int c = 1; c <= 3; ++c) data::epr_strain_jss(1, 2, c) = 0.1;
  check("isotropic exchange", [&](data::ModelParams& m, double s) {
    add_matrix(m.exmat, rotated({{1, 1}, {2, 2}, {3, 3}}, {}, pr), s);
  }, h);

  spin_model();
  data::epr_strain_jss(1, 2, 2) = 0.1;
  check("exchange J_y", [&](data::ModelParams& m, double s) { add_matrix(m.exmat, rotated({{2, 2}}, {}, pr), s); }, h);

  spin_model();
  data::epr_strain_dss(1, 2, 3) = 0.1;
  check("antisymmetric D_z", [&](data::ModelParams& m, double s) {
    add_matrix(m.exmat, rotated({{1, 2}, {2, 1}}, {1.0, -1.0}, pr), s);
  }, h);

  spin_model();
  data::use_interaction_matrix = 1;
  data::epr_strain_exmat(1, 3, 1, 2) = 0.1;
  check("interaction matrix element (1, 3)", [&](data::ModelParams& m, double s) {
    add_matrix(m.exmat, rotated({{1, 3}}, {}, pr), s);
  }, h);
  data::use_interaction_matrix = 0;

  spin_model();
  data::epr_iso_g_strain(2) = 1;
  for (int c = 1; c <= 3; ++c) data::epr_strain_gfactor(c, 2) = 0.01;
  check("isotropic g of the unrotated site", [&](data::ModelParams& m, double s) {
    for (int c = 1; c <= 3; ++c) m.gmat(c, c, 2) += s;
  }, h);

  spin_model();
  data::epr_strain_gfactor(3, 1) = 0.01;
  check("g_z of the rotated site", [&](data::ModelParams& m, double s) {
    add_g(m.gmat, 1, rotated({{3, 3}}, {}, sr), s);
  }, h);

  for (const auto& [k, q] : std::vector<std::pair<int, int>>{{2, 2}, {2, -1}, {4, 3}, {6, -5}}) {
    spin_model();
    (k == 2 ? data::epr_strain_a2 : k == 4 ? data::epr_strain_a4 : data::epr_strain_a6)(1, q) = 0.01;
    check("crystal field B" + std::to_string(k) + "," + std::to_string(q),
          [&, k = k, q = q](data::ModelParams& m, double s) { add_cf(m, k, q, s); }, h);
  }

  // Spin-orbit and the crystal field on L take kappa = 1 in their operators, as
  // the model does here; the orbital-reduction operator is the whole d/dkappa.
  orbital_model(1.0);
  data::epr_strain_lamda(1, 1) = 1.0;
  check("lambda_1", [](data::ModelParams& m, double s) { m.lamda(1, 1) += s; }, h);
  orbital_model(1.0);
  data::epr_strain_lamda(1, 2) = 1.0;
  check("lambda_2", [](data::ModelParams& m, double s) { m.lamda(1, 2) += s; }, h);
  orbital_model(1.0);
  data::epr_strain_a2(1, 2) = 1.0;
  check("crystal field on L", [](data::ModelParams& m, double s) { m.a2(1, 2) += s; }, h);
  orbital_model(0.85);
  data::epr_strain_orbred(1) = 0.05;
  check("orbital reduction", [](data::ModelParams& m, double s) { m.orbred(1) += s; }, h);
}

TEST_F(EprStrain, CountAgainstOperatorsBuilt) {
  // An isotropic flag counts once whatever its widths, and builds an operator only
  // when all three are given; every other non-zero width (a NaN too) counts and
  // builds one, in the order site, spin-orbit, exchange, g, crystal field, kappa.
  spin_model();
  data::epr_iso_ex_strain(1, 2) = 1;
  data::epr_strain_jss(1, 2, 1) = 0.1;  // the other two components 0: no operator
  data::epr_strain_a2(1, 0) = 0.003;
  data::epr_strain_gfactor(2, 1) = std::nan("");
  data::epr_strain_orbred(1) = 0.02;
  data::epr_strain_lamda(2, 3) = 0.5;
  EXPECT_EQ(props::epr::count_strains(data::job.epr), 5);
  std::vector<props::epr::StrainOperator> ops;
  ASSERT_TRUE(props::epr::build_strain_operators(data::job.model, data::job.epr, ops));
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_TRUE(std::isnan(ops[0].sigma));           // g_y of site 1
  EXPECT_EQ(ops[1].sigma, 0.003);                  // B20 of site 1
  EXPECT_EQ(ops[2].sigma, 0.02);                   // kappa of site 1
  EXPECT_EQ(ops[3].sigma, 0.5);                    // lambda_3 of site 2
  EXPECT_TRUE(ops[0].has_field && !ops[0].has_constant);
  EXPECT_TRUE(ops[1].has_constant && !ops[1].has_field);
}

}  // namespace
