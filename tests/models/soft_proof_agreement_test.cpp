// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The soft-proof signatures held against the engine: over a table of setting changes, a plane's
// signature changes exactly when the built stand-in engine renders that plane differently. Were
// the signature to miss a change, a stale proof would stay on screen; were it to see one the
// engine does not, the plane would render again for nothing.
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QImage>

#include "core/errors.h"
#include "engine_models_fixture.h"
#include "models/preview_planes.h"
#include "models/soft_proof_signature.h"

using namespace vesk;
using records::PrintSettings;

namespace {

constexpr auto kColor = models::SoftProofPlane::color;
constexpr auto kWhite = models::SoftProofPlane::white;

// Both planes as they show, and their signatures, of one set of settings.
struct Proof {
    models::SoftProofTextureSignatures signatures;
    QImage color;
    QImage white;

    const QImage& of(models::SoftProofPlane plane) const { return plane == kColor ? color : white; }
};

class SoftProofAgreementTest : public test::EngineModelsTest {
protected:
    static inline const QString kCmykProfile =
        QStringLiteral(VESK_BUILD_ROOT "/config/icc/vesk-film-cmyk.icc");
    static inline const QString kCmyProfile =
        QStringLiteral(VESK_BUILD_ROOT "/tests/icc/vesk-film-cmy.icc");

    void SetUp() override {
        EngineModelsTest::SetUp();
        models::AppState& state = readyState();
        ASSERT_EQ(state.newProject(), "");
        ASSERT_EQ(wrapper->importFile(saved(artwork(), QStringLiteral("cells.png"))), "");
        page = wrapper->getSettings();
        page.pageWidthMM = 60;
        page.pageHeightMM = 40;
        page.imageXMM = 5;
        page.imageYMM = 5;
        page.imageWidthMM = 20;
        page.imageHeightMM = 15;
        page.whiteChokeMM = 0;
        page.cmykProfilePath = kCmykProfile;
    }

    // 64 × 48 pixels that show every setting: a colour ramp across the top edge, a grey ramp
    // through the background threshold below it, then a transparent corner beside half-covered
    // red along the bottom edge. Nothing of it is symmetric.
    static QImage artwork() {
        QImage image(64, 48, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QColor pixel;
                if (y < 16) {
                    pixel = QColor(x * 4, 255 - x * 4, y * 16);
                } else if (y < 32) {
                    pixel = QColor(x * 4, x * 4, x * 4);
                } else {
                    pixel = x < 32 ? QColor(0, 0, 0, 0) : QColor(200, 40, 40, 128);
                }
                image.setPixelColor(x, y, pixel);
            }
        }
        return image;
    }

    // The engine takes the settings; the signatures are made from the settings it hands back,
    // as the application holds them once the edit has been there. Settings rendered before are
    // not rendered again.
    std::optional<Proof> proofOf(const PrintSettings& settings) {
        for (const auto& [seen, proof] : proofs) {
            if (seen == settings) {
                return proof;
            }
        }
        try {
            wrapper->applySettings(settings);
        } catch (...) {
            ADD_FAILURE() << "not taken: "
                          << core::errorText(std::current_exception()).toStdString();
            return std::nullopt;
        }
        Proof proof{
            models::SoftProofTextureSignatures::fromSettings(wrapper->getSettings(), 0, 1), {}, {}};
        for (const models::SoftProofPlane plane : {kColor, kWhite}) {
            const auto rendered =
                valueOf(wrapper->generatePreview(models::softProofPlaneName(plane)));
            if (!rendered || rendered->isEmpty()) {
                ADD_FAILURE() << "no " << models::softProofPlaneName(plane).toStdString()
                              << " plane";
                return std::nullopt;
            }
            // What shows: a transparent pixel looks the same whatever colour it carries.
            (plane == kColor ? proof.color : proof.white) =
                models::PreviewPlanes::previewResultToImage(*rendered).convertToFormat(
                    QImage::Format_RGBA8888_Premultiplied);
        }
        proofs.emplace_back(settings, proof);
        return proof;
    }

    PrintSettings page;
    std::vector<std::pair<PrintSettings, Proof>> proofs;
};

TEST_F(SoftProofAgreementTest, ASignatureChangesExactlyWhenItsPlaneDoes) {
    using Edit = std::function<void(PrintSettings&)>;
    const Edit nothing = [](PrintSettings&) {};
    const Edit choked = [](PrintSettings& s) { s.whiteChokeMM = 0.5; };
    const Edit removal = [](PrintSettings& s) { s.removeWhiteBackground = true; };
    const Edit fillAll = [](PrintSettings& s) {
        s.whitePlateMode = rip_choice::kFillAll;
        s.removeWhiteBackground = true;
    };
    const Edit gradient = [](PrintSettings& s) {
        s.whitePlateMode = rip_choice::kGradientPositive;
    };
    struct Case {
        const char* change;
        Edit before;
        Edit edit;
        // Both signatures carry which plates print, so a plane may be rendered again for
        // nothing where only that, or a plate that does not print, changed; never left stale.
        bool mayRenderForNothing = false;
    };
    const std::vector<Case> cases = {
        // The colour plate's separation.
        {"output profile", nothing, [&](PrintSettings& s) { s.cmykProfilePath = kCmyProfile; }},
        {"intent", nothing, [](PrintSettings& s) { s.renderingIntent = "absolute_colorimetric"; }},
        {"black point compensation",
         [](PrintSettings& s) { s.renderingIntent = "relative_colorimetric"; },
         [](PrintSettings& s) { s.blackPointCompensation = false; }},
        {"an ink's density", nothing, [](PrintSettings& s) { s.cyanDensity = 0.8; }},
        {"colour density", nothing, [](PrintSettings& s) { s.colorDensity = 0.9; }},
        {"white density", nothing, [](PrintSettings& s) { s.whiteDensity = 0.7; }},
        // The tones, which the white plate reads only where its mask depends on them.
        {"brightness", nothing, [](PrintSettings& s) { s.brightness = 1.2; }},
        {"saturation", nothing, [](PrintSettings& s) { s.saturation = 1.5; }},
        {"contrast, gradient", gradient, [](PrintSettings& s) { s.contrast = 1.3; }},
        {"gamma, background removal", removal, [](PrintSettings& s) { s.gamma = 2.0; }},
        {"brightness, fill all", fillAll, [](PrintSettings& s) { s.brightness = 1.2; }},
        // The background removal.
        {"background removal", nothing, removal},
        {"background removal, fill all",
         [](PrintSettings& s) { s.whitePlateMode = rip_choice::kFillAll; }, removal},
        {"threshold", removal, [](PrintSettings& s) { s.whiteBackgroundThreshold = 200; }},
        {"threshold, no removal", nothing,
         [](PrintSettings& s) { s.whiteBackgroundThreshold = 200; }},
        {"threshold, fill all", fillAll,
         [](PrintSettings& s) { s.whiteBackgroundThreshold = 200; }},
        // The white plate.
        {"white mode, fill all", nothing,
         [](PrintSettings& s) { s.whitePlateMode = rip_choice::kFillAll; }},
        {"white mode, gradient", nothing,
         [](PrintSettings& s) { s.whitePlateMode = rip_choice::kGradientNegative; }},
        {"white choke", nothing, choked},
        {"white choke, wider", choked, [](PrintSettings& s) { s.whiteChokeMM = 1.5; }},
        // Which plates print.
        {"colour only", nothing,
         [](PrintSettings& s) { s.printContentMode = rip_choice::kColorOnly; }, true},
        {"white only", nothing,
         [](PrintSettings& s) { s.printContentMode = rip_choice::kWhiteOnly; }, true},
        // A plate that does not print shows nothing, whatever else changes.
        {"brightness, white only",
         [](PrintSettings& s) { s.printContentMode = rip_choice::kWhiteOnly; },
         [](PrintSettings& s) { s.brightness = 1.2; }, true},
        {"white choke, colour only",
         [](PrintSettings& s) { s.printContentMode = rip_choice::kColorOnly; }, choked, true},
        // The mirror, the operator's or the one the layer order decides.
        {"mirror", nothing, [](PrintSettings& s) { s.imageMirrorHorizontal = true; }},
        {"mirror by layer order",
         [](PrintSettings& s) { s.layerOrder = rip_choice::kWhiteOverColor; },
         [](PrintSettings& s) { s.autoMirrorByLayerOrder = true; }},
        {"layer order", nothing,
         [](PrintSettings& s) { s.layerOrder = rip_choice::kWhiteUnderColor; }},
        // The cell on the sheet, which sets the choke's reach in the proof's pixels.
        {"cell size, choked", choked, [](PrintSettings& s) { s.imageWidthMM = 40; }},
        {"cell size", nothing, [](PrintSettings& s) { s.imageWidthMM = 40; }},
        {"cell moved, choked", choked, [](PrintSettings& s) { s.imageXMM = 20; }},
        {"quarter turn, choked", choked, [](PrintSettings& s) { s.imageRotationDegrees = 90; }},
        {"quarter turn", nothing, [](PrintSettings& s) { s.imageRotationDegrees = 90; }},
        {"half turn, choked", choked, [](PrintSettings& s) { s.imageRotationDegrees = 180; }},
        {"three quarter turn, choked",
         [&](PrintSettings& s) {
             choked(s);
             s.imageRotationDegrees = 90;
         },
         [](PrintSettings& s) { s.imageRotationDegrees = 270; }},
        // Repeats that touch: the choke runs on across them.
        {"columns, choked",
         [&](PrintSettings& s) {
             choked(s);
             s.layoutRepeatMode = rip_choice::kArray;
         },
         [](PrintSettings& s) { s.layoutArrayColumns = 2; }},
        {"columns", [](PrintSettings& s) { s.layoutRepeatMode = rip_choice::kArray; },
         [](PrintSettings& s) { s.layoutArrayColumns = 2; }},
        {"spacing between rows, choked",
         [&](PrintSettings& s) {
             choked(s);
             s.layoutRepeatMode = rip_choice::kArray;
             s.layoutArrayRows = 2;
         },
         [](PrintSettings& s) { s.layoutArraySpacingMM = 10; }},
        {"spacing, one cell, choked", choked,
         [](PrintSettings& s) { s.layoutArraySpacingMM = 10; }},
        {"turn off the quarters, repeats, choked",
         [&](PrintSettings& s) {
             choked(s);
             s.layoutRepeatMode = rip_choice::kArray;
             s.layoutArrayColumns = 2;
         },
         [](PrintSettings& s) { s.imageRotationDegrees = 45; }},
        {"another angle off the quarters, repeats, choked",
         [&](PrintSettings& s) {
             choked(s);
             s.layoutRepeatMode = rip_choice::kArray;
             s.layoutArrayColumns = 2;
             s.imageRotationDegrees = 45;
         },
         [](PrintSettings& s) { s.imageRotationDegrees = 30; }},
        {"turn off the quarters, choked", choked,
         [](PrintSettings& s) { s.imageRotationDegrees = 45; }},
        // Filling the sheet, as many repeats as fit from where the cell starts.
        {"cell moved, filling, choked",
         [&](PrintSettings& s) {
             choked(s);
             s.layoutRepeatMode = rip_choice::kFill;
         },
         [](PrintSettings& s) { s.imageXMM = 25; }},
        {"fill the sheet, choked", choked,
         [](PrintSettings& s) { s.layoutRepeatMode = rip_choice::kFill; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        PrintSettings before = page;
        c.before(before);
        PrintSettings after = before;
        c.edit(after);
        const std::optional<Proof> was = proofOf(before);
        const std::optional<Proof> is = proofOf(after);
        if (!was || !is) {
            continue;
        }
        for (const models::SoftProofPlane plane : {kColor, kWhite}) {
            const bool signatureChanged = was->signatures.of(plane) != is->signatures.of(plane);
            const bool planeChanged = was->of(plane) != is->of(plane);
            const std::string name = models::softProofPlaneName(plane).toStdString();
            if (c.mayRenderForNothing) {
                EXPECT_TRUE(signatureChanged || !planeChanged) << name << ": left stale";
            } else {
                EXPECT_EQ(signatureChanged, planeChanged)
                    << name << ": true when the signature changed, against whether the plane did";
            }
        }
    }
}

}  // namespace
