// Feed of the problem size, the second axes and the measured points to the plots.
#pragma once

namespace data {

// Sends "tot_dim" and "sub_dim", then for each of the letters s, m, c, h, e that
// the job asks for: its second-axis list, its experimental count, its experimental
// table column by column and its plot signal.
void send_exp_data_to_gui();

}  // namespace data
