#include "tests/support/subprocess.h"
