#include "pipelines/stages/shared_tables.h"

namespace qv::stage {

SharedTables uploadSharedTables(const RenderSettings&) { return SharedTables{}; }

}  // namespace qv::stage
