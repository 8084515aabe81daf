// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The shared models: created on first read after what they read, disposed innermost first.
#include "models/app_context.h"

#include <gtest/gtest.h>

#include <QChildEvent>

#include "core/task.h"
#include "ffi/progress_stream_controller.h"
#include "models/job_model.h"
#include "models/print_settings_model.h"
#include "models_test_support.h"

using namespace vesk;

namespace {

// The observable models in the order the context makes them, with null where the factory made
// the preset repository, a plain object.
class CreationLog : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            // A child given its parent in its constructor is announced while that constructor
            // still runs, so only the pointer is kept and nameOf identifies it later.
            children << static_cast<QChildEvent*>(event)->child();
        }
        // Lets the context handle the event as usual.
        return false;
    }
    QList<QObject*> children;
};

class AppContextTest : public test::ModelsTest {
protected:
    std::unique_ptr<models::AppContext> makeContext() {
        auto context = std::make_unique<models::AppContext>(
            scheduler, *wrapper, std::nullopt, [this](ffi::RipFfiWrapper&) {
                // The repository raises no child event, so the factory notes its turn itself and
                // it takes its place among the models.
                creations.children << nullptr;
                return std::make_unique<test::FakePresetRepository>();
            });
        context->installEventFilter(&creations);
        return context;
    }

    // Call this only once all three models exist. The accessors create a model on first read,
    // which would add to creations.children while the callers loop over it.
    QString nameOf(models::AppContext& context, QObject* object) {
        if (object == nullptr) {
            return "PresetRepository";
        }
        if (object == &context.appState()) {
            return "AppState";
        }
        if (object == &context.printSettingsModel()) {
            return "PrintSettingsModel";
        }
        return object == &context.jobModel() ? "JobModel" : "?";
    }

    CreationLog creations;
};

TEST_F(AppContextTest, ModelsAreMadeOnFirstReadAfterWhatTheyReadAndDisposedInnermostFirst) {
    auto context = makeContext();
    EXPECT_TRUE(creations.children.isEmpty()) << "nothing made before it is read";
    QStringList log;

    // The job model is read first and comes last in the log, so this one call made all four
    // objects.
    models::JobModel& jobs = context->jobModel();
    models::PrintSettingsModel& settings = context->printSettingsModel();
    EXPECT_EQ(&context->jobModel(), &jobs) << "one of each";
    EXPECT_EQ(&context->printSettingsModel(), &settings);
    for (QObject* child : creations.children) {
        log << nameOf(*context, child);
    }
    EXPECT_EQ(log, (QStringList{"PresetRepository", "PrintSettingsModel", "AppState", "JobModel"}));

    QStringList disposed;
    for (QObject* child : creations.children) {
        if (child == nullptr) {
            continue;
        }
        // The name is taken now and captured by value, because when destroyed is emitted the
        // context is being torn down and can no longer be asked.
        const QString name = nameOf(*context, child);
        QObject::connect(child, &QObject::destroyed, [&disposed, name] { disposed << name; });
    }
    QSignalSpy streamClosed(wrapper->progressStream(), &ffi::ProgressStreamController::closed);
    context.reset();
    // The creation order reversed, without the repository, which has no destroyed signal to listen
    // to.
    EXPECT_EQ(disposed, (QStringList{"JobModel", "AppState", "PrintSettingsModel"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(streamClosed.count(), 1) << "AppState disposed the wrapper";
}

TEST_F(AppContextTest, ThePagesModelFollowsTheInterfaceLocaleAndSurvivesItsOwnFailures) {
    auto context = makeContext();
    models::AppState& state = context->appState();
    drive(scheduler, state.initialize("/res", "/user", "/cache", std::nullopt));
    model.jobs = {records::JobInfo{}};
    models::JobModel& jobs = context->jobModel();

    state.setLanguageTag("de");
    EXPECT_EQ(jobs.localeOverride(), l10n::AppLocale("de"));
    // Counts the reads after the change to German, so the refresh below is measured by itself.
    const int reads = calls("rip_controller_get_jobs");
    state.refreshStatus();  // a notification that leaves the locale alone
    EXPECT_EQ(calls("rip_controller_get_jobs"), reads);

    // A failing reload is reported, and AppState's round goes on to its other listeners.
    QStringList reported;
    // The previous sink is kept and put back below, since this one refers to a local list that
    // ends with the test.
    const auto previous = core::setUnhandledErrorSink(
        [&reported](std::exception_ptr error) { reported << core::errorText(error); });
    // Makes the next reading of the jobs fail, which the change to French then sets off.
    model.jobRowsMissing = true;
    bool laterListenerRan = false;
    // Connected after the job model was made, and Qt calls receivers in the order of connection,
    // so this runs only if the failed reload did not break off the round.
    QObject::connect(&state, &core::Observable::changed, [&] { laterListenerRan = true; });
    state.setLanguageTag("fr");
    core::setUnhandledErrorSink(previous);
    EXPECT_EQ(reported.size(), 1);
    EXPECT_TRUE(laterListenerRan);
    EXPECT_EQ(state.languageTag(), "fr");
    model.jobRowsMissing = false;
}

}  // namespace
