// While it lives, every parallel region runs on its whole team (the maxcpu rule
// alone), however small its work: tests of the split over threads use small
// models.
#pragma once

#include "data/teams.h"

namespace zan_test {

struct WholeTeams {
  WholeTeams() { data::set_min_work_per_thread(0.0); }
  ~WholeTeams() { data::set_min_work_per_thread(data::kMinWorkPerThread); }
  WholeTeams(const WholeTeams&) = delete;
  WholeTeams& operator=(const WholeTeams&) = delete;
};

}  // namespace zan_test
