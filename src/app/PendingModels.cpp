#include "app/PendingModels.h"

namespace {

// The entries of this build: none of these models exists yet.
PendingModels built()
{
    return PendingModels {};
}

} // namespace

PendingModels& PendingModels::shared()
{
    static PendingModels instance = built();
    return instance;
}

void PendingModels::resetForTesting()
{
    shared() = built();
}
