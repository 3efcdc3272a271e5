#include "tests/support/subprocess.h"
#include "plugin/SharedRecord.h"
