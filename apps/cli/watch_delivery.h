// A folder of deliveries for zal-cli watch: with InputPattern set, the file that the watch takes
// next is the oldest matching one in the product folder, instead of Input.
#pragma once

#include <string>
#include <vector>

// Reads InputPattern again. Without one, `path` (the Input path, kSettingRoom bytes) stays as it
// is and the result is true. With one, `path` becomes the oldest matching file of the product
// folder and the result is true, or false when none is waiting (then `path` is left as it was).
// A file in `held` (held back by the delete guard) is passed over while another one waits, so
// that it does not stop the deliveries behind it; it is looked at again when it is the only one.
bool WatchDelivery_Pick(char* path, const std::vector<std::string>& held);

// True when InputPattern is set: after a run the folder is looked at again at once, so that
// files that arrived while the run was busy are not left for the interval.
bool WatchDelivery_PatternSet();
