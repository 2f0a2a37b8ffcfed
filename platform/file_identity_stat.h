// The identity that a stat result describes, for the platform units that stat files themselves.
#pragma once

#include <sys/stat.h>

#include "platform/file_identity.h"

void File_IdentityFromStat(const struct stat& info, FileIdentity& identity);
