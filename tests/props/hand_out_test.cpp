// Work handed out as threads free up: every calculator gives the same bits on
// one thread, on many, and with the items handed out last first; a few
// orientations along many fields use more threads than orientations; the
// progress rises evenly; a team is cut to the threads that can be created, and
// the run log says so once.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/teams.h"
#include "props/props.h"
#include "thermo_fixture.h"

namespace {

using thermo_test::Thermo;

// Hands items out last first while it lives.
struct ReversedHandOut {
  ReversedHandOut() { data::set_reversed_hand_out(true); }
  ~ReversedHandOut() { data::set_reversed_hand_out(false); }
  ReversedHandOut(const ReversedHandOut&) = delete;
  ReversedHandOut& operator=(const ReversedHandOut&) = delete;
};

// A system that lets `allowed` more threads be created, whatever is asked.
int g_allowed = 0;
int g_probes = 0;
int limited_probe(int count) {
  ++g_probes;
  return std::min(count, g_allowed);
}
struct LimitedThreads {
  explicit LimitedThreads(int allowed) {
    g_allowed = allowed;
    g_probes = 0;
    data::detail::forget_workers();
    data::detail::set_thread_probe(&limited_probe);
  }
  ~LimitedThreads() { data::detail::set_thread_probe(nullptr); }
  LimitedThreads(const LimitedThreads&) = delete;
  LimitedThreads& operator=(const LimitedThreads&) = delete;
};

class HandOut : public Thermo {
 protected:
  // The anisotropic pair over `level` orientations, every calculator's grid of
  // two or three fields.
  void pair(int level) {
    anisotropic_pair();
    sus_grid({0.0, 0.01, 1.0}, {2.0, 20.0, 300.0}, level, 2);
    mag_grid({0.5, 3.0, 7.0}, {2.0, 5.0}, level, 2);
    mce_grid({1.0, 2.0}, {3.0, 10.0}, level, 2);
    data::mce_integration = 20;
    data::mce_mass = 500.0;
    heat_grid({0.0, 2.0}, {1.0, 4.0, 30.0}, level, 2);
    tensor_grid({0.0, 0.5, 2.0}, {2.0, 50.0});
    std::vector<double> fields;
    for (int k = 0; k < 23; ++k) fields.push_back(0.2 * k);
    zee_grid(fields, -2, 0, {1.0, 2.0, 3.0});
  }

  // Every table the calculators fill, in one list.
  static std::vector<double> all_results() {
    const data::ModelParams& m = data::job.model;
    const double lattice[2] = {0.0, 0.0};
    props::calc_sus(m, 0.0, 0.0, 0.0);
    props::calc_mag(m, 0.0);
    props::calc_mce(m);
    props::calc_heat_capacity(m, lattice, 0.0);
    props::calc_tensor(m);
    props::calc_zee(m);
    std::vector<double> v;
    for (const data::RArr<2>* a :
         {&data::sus_calc, &data::mag_calc, &data::mce_calc, &data::heat_calc, &data::zee_calc})
      v.insert(v.end(), a->begin(), a->end());
    v.insert(v.end(), data::tensor_calc.begin(), data::tensor_calc.end());
    return v;
  }
};

TEST_F(HandOut, SameBitsOnAnyTeamAndInAnyOrder) {
  const zan_test::WholeTeams whole;
  for (int level : {-1, 3}) {  // the x, y, z average; a ZCW hemisphere of 89 directions
    pair(level);
    data::maxcpu = 1;
    const std::vector<double> one = all_results();
    ASSERT_FALSE(data::aborted());
    ASSERT_TRUE(std::all_of(one.begin(), one.end(), [](double x) { return std::isfinite(x); }));
    for (int maxcpu : {0, 3}) {
      pair(level);
      data::maxcpu = maxcpu;
      EXPECT_EQ(all_results(), one) << "level " << level << " maxcpu " << maxcpu;
    }
    // Last first, on one thread (a fixed order) and on several.
    const ReversedHandOut reversed;
    for (int maxcpu : {1, 3}) {
      pair(level);
      data::maxcpu = maxcpu;
      EXPECT_EQ(all_results(), one) << "reversed, level " << level << " maxcpu " << maxcpu;
    }
  }
}

// Five fields of 987 orientations and 1000 temperatures hold more contributions
// than a sweep keeps at once: the fields go through in groups, with the numbers
// each field has alone.
TEST_F(HandOut, FieldsInGroupsGiveTheNumbersOfEachField) {
  const zan_test::WholeTeams whole;
  const std::vector<double> fields = {0.0, 0.5, 1.0, 2.0, 4.0};
  std::vector<double> temps;
  for (int k = 1; k <= 1000; ++k) temps.push_back(0.5 * k);
  ASSERT_GT(fields.size() * temps.size() * 987, static_cast<std::size_t>(props::frame::kMaxContributions));
  model({1});
  data::gmat(3, 3, 1) = 2.2;
  data::aniso = 1;
  sus_grid(fields, temps, 8, 2);
  props::calc_sus(data::job.model, 0.0, 0.0, 0.0);
  const data::RArr<2> all = data::sus_calc;
  for (std::size_t j = 0; j < fields.size(); ++j) {
    model({1});
    data::gmat(3, 3, 1) = 2.2;
    data::aniso = 1;
    sus_grid({fields[j]}, temps, 8, 2);
    props::calc_sus(data::job.model, 0.0, 0.0, 0.0);
    for (int k = 1; k <= 1000; ++k)
      ASSERT_EQ(data::sus_calc(1, k), all(static_cast<int>(j) + 1, k)) << fields[j] << " T " << k;
  }
}

// Three orientations along three fields are nine pairs: the team is not held to
// three threads.
TEST_F(HandOut, FewOrientationsAlongManyFieldsUseTheTeam) {
  const zan_test::WholeTeams whole;
  pair(-1);
  data::maxcpu = 8;
  props::calc_sus(data::job.model, 0.0, 0.0, 0.0);
  const int procs = omp_get_num_procs();
  EXPECT_EQ(data::last_team(), std::min(procs, 8)) << procs << " processors";
}

// The progress of a sweep counts its (field point, orientation) pairs: it rises
// from a few percent to 100 without a value twice, also on many threads and
// with the pairs handed out last first; the tensor counts its components.
TEST_F(HandOut, ProgressRisesEvenly) {
  const zan_test::WholeTeams whole;
  for (bool reversed : {false, true}) {
    data::set_reversed_hand_out(reversed);
    for (int maxcpu : {1, 4}) {
      pair(3);  // 3 fields of 89 orientations
      data::maxcpu = maxcpu;
      data::global_total = 3;
      props::calc_sus(data::job.model, 0.0, 0.0, 0.0);
      const std::vector<int> sent = zan_test::recording().progress;
      ASSERT_GE(sent.size(), 90u) << maxcpu;
      EXPECT_LE(sent.front(), 1);
      EXPECT_EQ(sent.back(), 100);
      EXPECT_EQ(std::adjacent_find(sent.begin(), sent.end(), std::greater_equal<int>()),
                sent.end());
      EXPECT_EQ(data::global_percent, 3);

      pair(3);
      data::maxcpu = maxcpu;
      data::global_total = 3;
      props::calc_tensor(data::job.model);
      EXPECT_EQ(zan_test::recording().progress,
                (std::vector<int>{5, 11, 16, 22, 27, 33, 38, 44, 50, 55, 61, 66, 72, 77, 83, 88,
                                  94, 100}));
    }
  }
  data::set_reversed_hand_out(false);
}

// Sets an environment variable (nullptr: unsets it) while it lives.
class Environment {
 public:
  Environment(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    set(value);
  }
  ~Environment() { set(had_ ? old_.c_str() : nullptr); }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  void set(const char* value) {
    if (value != nullptr)
      ::setenv(name_, value, 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// OMP_NUM_THREADS caps the default team and a maxcpu of the job wins over it;
// OMP_THREAD_LIMIT caps both.
TEST_F(HandOut, EnvironmentSizesTheTeams) {
  const zan_test::WholeTeams whole;
  const int procs = omp_get_num_procs();
  struct Case { const char* name; const char* value; int maxcpu, team; };
  const Case cases[] = {
      {"OMP_NUM_THREADS", "1", -1, 1},
      {"OMP_NUM_THREADS", "2,1", -1, std::min(2, std::max(procs - 1, 1))},
      {"OMP_NUM_THREADS", "1", 3, std::min(3, procs)},
      {"OMP_THREAD_LIMIT", "2", -1, std::min(2, std::max(procs - 1, 1))},
      {"OMP_THREAD_LIMIT", "2", 4, std::min(2, procs)},
  };
  const Environment no_count("OMP_NUM_THREADS", nullptr), no_limit("OMP_THREAD_LIMIT", nullptr);
  for (const Case& c : cases) {
    const Environment env(c.name, c.value);
    pair(3);
    data::maxcpu = c.maxcpu;
    props::calc_sus(data::job.model, 0.0, 0.0, 0.0);
    EXPECT_EQ(data::last_team(), c.team) << c.name << "=" << c.value << " maxcpu " << c.maxcpu;
  }
  // Without either: all processors but one.
  pair(3);
  props::calc_sus(data::job.model, 0.0, 0.0, 0.0);
  EXPECT_EQ(data::last_team(), std::max(procs - 1, 1));
}

// Where only two more threads can be created, a team of seven starts with
// three; the run log says so once per job, and the numbers are those of one
// thread.
TEST_F(HandOut, TeamCutToTheThreadsThatCanBeCreated) {
  const zan_test::WholeTeams whole;
  pair(3);
  data::maxcpu = 1;
  const std::vector<double> one = all_results();
  zan_test::reset_recording();
  {
    const LimitedThreads limited(2);
    pair(3);
    data::maxcpu = 7;
    const std::vector<double> cut = all_results();
    EXPECT_EQ(cut, one);
    const int asked = std::min(7, omp_get_num_procs());
    EXPECT_EQ(data::last_team(), std::min(3, asked));
    EXPECT_LE(data::usable_threads(), 3);
    const std::vector<std::string> log = zan_test::recording().text;
    const std::string note = "Only 3 of " + std::to_string(asked) +
                             " threads could be created (a limit on processes: ulimit -u, or "
                             "pids.max of the cgroup); the calculations run on fewer threads";
    EXPECT_EQ(std::count(log.begin(), log.end(), note), asked > 3 ? 1 : 0);
    // Once the cut is known, no team asks for more.
    const int probes = g_probes;
    props::calc_sus(data::job.model, 0.0, 0.0, 0.0);
    EXPECT_EQ(g_probes, probes);
  }
  // None at all: every region runs on the engine thread alone.
  {
    const LimitedThreads none(0);
    pair(3);
    data::maxcpu = 0;
    EXPECT_EQ(all_results(), one);
    EXPECT_EQ(data::last_team(), 1);
  }
}

}  // namespace
