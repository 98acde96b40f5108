// Which attribute fills which entry of the notice, and reading them from a dataset.
#include "ReceivedAttributes.h"

#include "TextDecoder.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dctag.h>

#include <algorithm>
#include <array>

namespace ferrolink {

namespace {

struct Entry {
    int index;
    DcmTagKey tag;
};

const Entry kEntries[] = {
    {FERROLINK_SOP_CLASS_UID, DCM_SOPClassUID},
    {FERROLINK_SOP_INSTANCE_UID, DCM_SOPInstanceUID},
    {FERROLINK_STUDY_INSTANCE_UID, DCM_StudyInstanceUID},
    {FERROLINK_SERIES_INSTANCE_UID, DCM_SeriesInstanceUID},
    {FERROLINK_PATIENT_ID, DCM_PatientID},
    {FERROLINK_PATIENTS_NAME, DCM_PatientName},
    {FERROLINK_PATIENTS_SEX, DCM_PatientSex},
    {FERROLINK_PATIENTS_BIRTH_DATE, DCM_PatientBirthDate},
    {FERROLINK_PATIENTS_BIRTH_TIME, DCM_PatientBirthTime},
    {FERROLINK_PATIENTS_AGE, DCM_PatientAge},
    {FERROLINK_STUDY_ID, DCM_StudyID},
    {FERROLINK_STUDY_DATE, DCM_StudyDate},
    {FERROLINK_STUDY_TIME, DCM_StudyTime},
    {FERROLINK_MODALITY, DCM_Modality},
    {FERROLINK_INSTANCE_NUMBER, DCM_InstanceNumber},
    {FERROLINK_IMAGE_TYPE, DCM_ImageType},
    {FERROLINK_ACQUISITION_DATE, DCM_AcquisitionDate},
    {FERROLINK_ACQUISITION_TIME, DCM_AcquisitionTime},
    {FERROLINK_CONTENT_DATE, DCM_ContentDate},
    {FERROLINK_CONTENT_TIME, DCM_ContentTime},
    {FERROLINK_ROWS, DCM_Rows},
    {FERROLINK_COLUMNS, DCM_Columns},
    {FERROLINK_BITS_ALLOCATED, DCM_BitsAllocated},
    {FERROLINK_BITS_STORED, DCM_BitsStored},
    {FERROLINK_HIGH_BIT, DCM_HighBit},
    {FERROLINK_PIXEL_REPRESENTATION, DCM_PixelRepresentation},
    {FERROLINK_SAMPLES_PER_PIXEL, DCM_SamplesPerPixel},
    {FERROLINK_PHOTOMETRIC_INTERPRETATION, DCM_PhotometricInterpretation},
    {FERROLINK_NUMBER_OF_FRAMES, DCM_NumberOfFrames},
    {FERROLINK_FRAME_TIME, DCM_FrameTime},
    {FERROLINK_CINE_RATE, DCM_CineRate},
    {FERROLINK_WINDOW_CENTER, DCM_WindowCenter},
    {FERROLINK_WINDOW_WIDTH, DCM_WindowWidth},
    {FERROLINK_PIXEL_SPACING, DCM_PixelSpacing},
    {FERROLINK_IMAGER_PIXEL_SPACING, DCM_ImagerPixelSpacing},
    {FERROLINK_KVP, DCM_KVP},
    {FERROLINK_XRAY_TUBE_CURRENT, DCM_XRayTubeCurrent},
    {FERROLINK_EXPOSURE_TIME, DCM_ExposureTime},
    {FERROLINK_POSITIONER_PRIMARY_ANGLE, DCM_PositionerPrimaryAngle},
    {FERROLINK_POSITIONER_SECONDARY_ANGLE, DCM_PositionerSecondaryAngle},
    {FERROLINK_SERIES_NUMBER, DCM_SeriesNumber},
    {FERROLINK_SERIES_DESCRIPTION, DCM_SeriesDescription},
    {FERROLINK_BODY_PART_EXAMINED, DCM_BodyPartExamined},
    {FERROLINK_PROTOCOL_NAME, DCM_ProtocolName},
    {FERROLINK_ACQUISITION_NUMBER, DCM_AcquisitionNumber},
    {FERROLINK_IMAGE_COMMENTS, DCM_ImageComments},
    {FERROLINK_MANUFACTURER, DCM_Manufacturer},
    {FERROLINK_MANUFACTURERS_MODEL_NAME, DCM_ManufacturerModelName},
    {FERROLINK_STATION_NAME, DCM_StationName},
    {FERROLINK_LATERALITY, DCM_Laterality},
    {FERROLINK_LOSSY_IMAGE_COMPRESSION, DCM_LossyImageCompression},
    {FERROLINK_OTHER_PATIENT_IDS, DCM_RETIRED_OtherPatientIDs},
    {FERROLINK_OTHER_PATIENT_NAMES, DCM_OtherPatientNames},
    {FERROLINK_ETHNIC_GROUP, DCM_EthnicGroup},
    {FERROLINK_PATIENT_COMMENTS, DCM_PatientComments},
    {FERROLINK_REFERRING_PHYSICIANS_NAME, DCM_ReferringPhysicianName},
    {FERROLINK_ACCESSION_NUMBER, DCM_AccessionNumber},
    {FERROLINK_STUDY_DESCRIPTION, DCM_StudyDescription},
    {FERROLINK_PHYSICIANS_OF_RECORD, DCM_PhysiciansOfRecord},
    {FERROLINK_NAME_OF_PHYSICIANS_READING_STUDY, DCM_NameOfPhysiciansReadingStudy},
    {FERROLINK_ADMITTING_DIAGNOSES_DESCRIPTION, DCM_AdmittingDiagnosesDescription},
    {FERROLINK_PATIENTS_SIZE, DCM_PatientSize},
    {FERROLINK_PATIENTS_WEIGHT, DCM_PatientWeight},
    {FERROLINK_OCCUPATION, DCM_Occupation},
    {FERROLINK_ADDITIONAL_PATIENT_HISTORY, DCM_AdditionalPatientHistory},
    {FERROLINK_OPERATORS_NAME, DCM_OperatorsName},
    {FERROLINK_INSTITUTION_NAME, DCM_InstitutionName},
    {FERROLINK_REQUESTED_PROCEDURE_DESCRIPTION, DCM_RequestedProcedureDescription},
    {FERROLINK_SERIES_DATE, DCM_SeriesDate},
    {FERROLINK_SERIES_TIME, DCM_SeriesTime},
    {FERROLINK_PERFORMING_PHYSICIANS_NAME, DCM_PerformingPhysicianName},
    {FERROLINK_PATIENT_POSITION, DCM_PatientPosition},
    {FERROLINK_SMALLEST_PIXEL_VALUE_IN_SERIES, DCM_SmallestPixelValueInSeries},
    {FERROLINK_LARGEST_PIXEL_VALUE_IN_SERIES, DCM_LargestPixelValueInSeries},
};
static_assert(std::size(kEntries) == FERROLINK_ATTRIBUTE_COUNT - 1, "every entry but the transfer syntax");

// A value without its padding: NUL bytes anywhere, trailing blanks.
std::string withoutPadding(const OFString& value)
{
    std::string s(value.c_str(), value.length());
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The bytes as UTF-8, each byte the code point of its value.
std::string bytewise(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | b >> 6));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// Entry index of a tag, -1 when no entry takes it.
int entryOf(const DcmTagKey& tag)
{
    for (const auto& e : kEntries)
        if (e.tag == tag) return e.index;
    return -1;
}

}  // namespace

AttributeStrings readAttributes(DcmDataset& dataset, const std::string& transferSyntaxUid)
{
    // One pass over the top level of the dataset; the values are decoded once the character set is known.
    AttributeStrings raw;
    std::array<bool, FERROLINK_ATTRIBUTE_COUNT> personName{};
    std::array<bool, FERROLINK_ATTRIBUTE_COUNT> uid{};
    std::string charset;
    OFString value;
    for (DcmObject* obj = dataset.nextInContainer(nullptr); obj; obj = dataset.nextInContainer(obj)) {
        const DcmTagKey tag = obj->getTag();
        const bool isCharset = tag == DCM_SpecificCharacterSet;
        const int index = isCharset ? -1 : entryOf(tag);
        if (!isCharset && index < 0) continue;
        auto* element = dynamic_cast<DcmElement*>(obj);
        if (!element || element->getOFStringArray(value).bad()) continue;
        if (isCharset)
            charset = withoutPadding(value);
        else {
            raw[index] = withoutPadding(value);
            personName[index] = element->ident() == EVR_PN;
            // A UID stays bytewise whatever VR it was sent with.
            uid[index] = element->ident() == EVR_UI || DcmTag(tag).getEVR() == EVR_UI;
        }
    }
    AttributeStrings out;
    TextDecoder decoder(charset);
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!raw[i].empty()) out[i] = uid[i] ? bytewise(raw[i]) : decoder.decode(raw[i], personName[i]);
    out[FERROLINK_TRANSFER_SYNTAX_UID] = transferSyntaxUid;
    return out;
}

}  // namespace ferrolink
