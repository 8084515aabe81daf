// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "cmyk_test_profile.h"

#include <algorithm>
#include <lcms2.h>
#include <stdexcept>

namespace vesk::test {

namespace {

// sRGB ↔ Lab through lcms itself, so the profile's tables describe a plausible press.
struct Conversions {
    cmsHTRANSFORM toLab;
    cmsHTRANSFORM toRgb;
};

// Fills one node of the Lab to CMYK table. The black ink takes the whole grey part of the colour:
// RGB (0.5, 0.25, 0) gives c 0.5, m 0.75, y 1, so k is 0.5 and the inks become (0, 0.5, 1, 0.5),
// which cmykToLab turns back into the same RGB.
int labToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* conversions = static_cast<const Conversions*>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(conversions->toRgb, &lab, rgb, 1);
    // The grid covers all of encoded Lab, and many of its nodes lie outside sRGB, where a
    // transform in doubles may answer below 0 or above 1.
    const double c = 1 - std::clamp(rgb[0], 0.0, 1.0);
    const double m = 1 - std::clamp(rgb[1], 0.0, 1.0);
    const double y = 1 - std::clamp(rgb[2], 0.0, 1.0);
    const double k = std::min({c, m, y});
    // At full black c, m and y all equal k, so dividing by 1 leaves them at 0 instead of computing
    // 0 / 0.
    const double rest = k < 1 ? 1 - k : 1;
    const double cmyk[4] = {(c - k) / rest, (m - k) / rest, (y - k) / rest, k};
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<cmsUInt16Number>(std::clamp(cmyk[i], 0.0, 1.0) * 65535 + 0.5);
    }
    // A zero here would make lcms end the sampling with the rest of the grid unfilled.
    return 1;
}

int cmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* conversions = static_cast<const Conversions*>(cargo);
    const double k = in[3] / 65535.0;
    const double rgb[3] = {(1 - in[0] / 65535.0) * (1 - k), (1 - in[1] / 65535.0) * (1 - k),
                           (1 - in[2] / 65535.0) * (1 - k)};
    cmsCIELab lab;
    cmsDoTransform(conversions->toLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

cmsStage* identityCurves(int channels) {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[4] = {linear, linear, linear, linear};
    cmsStage* stage =
        cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(channels), curves);
    // The stage holds its own copies of the curves, so the one curve behind all four entries is
    // freed once, here.
    cmsFreeToneCurve(linear);
    return stage;
}

// Curves, a lookup table and curves again: the smallest shape the profile's tables may have.
cmsPipeline* table(int inputs, int outputs, int points, cmsSAMPLER16 sampler,
                   Conversions& conversions) {
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, inputs, outputs);
    cmsStage* lut = cmsStageAllocCLut16bit(nullptr, points, inputs, outputs, nullptr);
    // The sampler runs for each node during this call, so the conversions are not needed once the
    // table is built.
    cmsStageSampleCLut16bit(lut, sampler, &conversions, 0);
    // An inserted stage belongs to the pipeline and is freed with it.
    cmsPipelineInsertStage(pipeline, cmsAT_END, identityCurves(inputs));
    cmsPipelineInsertStage(pipeline, cmsAT_END, lut);
    cmsPipelineInsertStage(pipeline, cmsAT_END, identityCurves(outputs));
    return pipeline;
}

}  // namespace

void writeCmykTestProfile(const std::filesystem::path& file) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    Conversions conversions{
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
    };
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Test film CMYK");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* toDevice = table(3, 4, 17, labToCmyk, conversions);
    cmsPipeline* toLab = table(4, 3, 9, cmykToLab, conversions);
    // One table serves all three rendering intents. lcms keeps a copy for each tag, so the
    // pipelines stay ours to free below.
    for (cmsTagSignature tag : {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag}) {
        cmsWriteTag(profile, tag, toDevice);
    }
    for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag}) {
        cmsWriteTag(profile, tag, toLab);
    }
    // The result is only kept here and thrown on at the end, so that a failed write releases every
    // handle too.
    const bool saved = cmsSaveProfileToFile(profile, file.c_str()) != 0;
    cmsPipelineFree(toDevice);
    cmsPipelineFree(toLab);
    cmsMLUfree(description);
    cmsCloseProfile(profile);
    cmsDeleteTransform(conversions.toLab);
    cmsDeleteTransform(conversions.toRgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    if (!saved) {
        throw std::runtime_error("the test profile could not be written: " + file.string());
    }
}

}  // namespace vesk::test
