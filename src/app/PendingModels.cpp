#include "app/PendingModels.h"

#include "doctor/Feedback.h"
#include "doctor/Troubleshooting.h"

namespace {

// The entries of this build: the models that exist are filled in, the others stay empty.
PendingModels built()
{
    PendingModels models;
    models.composeReport = [](QString subject) { Feedback::compose(subject); };
    models.guideHelpURL = [](QString id) -> std::optional<QUrl> {
        const auto guide = Troubleshooting::guide(id);
        return guide ? std::optional<QUrl>(guide->helpURL()) : std::nullopt;
    };
    return models;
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
