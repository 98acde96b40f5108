/* Ferrolink: the DICOM storage service (C-STORE SCP) that the receiver runs. */
#ifndef FERROLINK_H
#define FERROLINK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define FERROLINK_API __attribute__((visibility("default")))
#else
#define FERROLINK_API
#endif

/* Number of attribute strings handed over with every received object. */
#define FERROLINK_ATTRIBUTE_COUNT 75

/* Entries of the attribute table. Strings are UTF-8; a null pointer counts as "". */
enum FerrolinkAttribute {
    FERROLINK_SOP_CLASS_UID = 0,            /* (0008,0016) */
    FERROLINK_SOP_INSTANCE_UID = 1,         /* (0008,0018) */
    FERROLINK_STUDY_INSTANCE_UID = 2,       /* (0020,000D) */
    FERROLINK_SERIES_INSTANCE_UID = 3,      /* (0020,000E) */
    FERROLINK_PATIENT_ID = 4,               /* (0010,0020) */
    FERROLINK_PATIENTS_NAME = 5,            /* (0010,0010) */
    FERROLINK_PATIENTS_SEX = 6,             /* (0010,0040) */
    FERROLINK_PATIENTS_BIRTH_DATE = 7,      /* (0010,0030) */
    FERROLINK_PATIENTS_BIRTH_TIME = 8,      /* (0010,0032) */
    FERROLINK_PATIENTS_AGE = 9,             /* (0010,1010) */
    FERROLINK_STUDY_ID = 10,                /* (0020,0010) */
    FERROLINK_STUDY_DATE = 11,              /* (0008,0020) */
    FERROLINK_STUDY_TIME = 12,              /* (0008,0030) */
    FERROLINK_MODALITY = 13,                /* (0008,0060) */
    FERROLINK_INSTANCE_NUMBER = 14,         /* (0020,0013) */
    FERROLINK_IMAGE_TYPE = 15,              /* (0008,0008) */
    FERROLINK_ACQUISITION_DATE = 16,        /* (0008,0022) */
    FERROLINK_ACQUISITION_TIME = 17,        /* (0008,0032) */
    FERROLINK_CONTENT_DATE = 18,            /* (0008,0023) */
    FERROLINK_CONTENT_TIME = 19,            /* (0008,0033) */
    FERROLINK_ROWS = 20,                    /* (0028,0010) */
    FERROLINK_COLUMNS = 21,                 /* (0028,0011) */
    FERROLINK_BITS_ALLOCATED = 22,          /* (0028,0100) */
    FERROLINK_BITS_STORED = 23,             /* (0028,0101) */
    FERROLINK_HIGH_BIT = 24,                /* (0028,0102) */
    FERROLINK_PIXEL_REPRESENTATION = 25,    /* (0028,0103) */
    FERROLINK_SAMPLES_PER_PIXEL = 26,       /* (0028,0002) */
    FERROLINK_PHOTOMETRIC_INTERPRETATION = 27, /* (0028,0004) */
    FERROLINK_NUMBER_OF_FRAMES = 28,        /* (0028,0008) */
    FERROLINK_FRAME_TIME = 29,              /* (0018,1063) */
    FERROLINK_CINE_RATE = 30,               /* (0018,0040) */
    FERROLINK_WINDOW_CENTER = 31,           /* (0028,1050) */
    FERROLINK_WINDOW_WIDTH = 32,            /* (0028,1051) */
    FERROLINK_PIXEL_SPACING = 33,           /* (0028,0030) */
    FERROLINK_IMAGER_PIXEL_SPACING = 34,    /* (0018,1164) */
    FERROLINK_TRANSFER_SYNTAX_UID = 35,     /* of the stored file */
    FERROLINK_KVP = 36,                     /* (0018,0060) */
    FERROLINK_XRAY_TUBE_CURRENT = 37,       /* (0018,1151) */
    FERROLINK_EXPOSURE_TIME = 38,           /* (0018,1150) */
    FERROLINK_POSITIONER_PRIMARY_ANGLE = 39,   /* (0018,1510) */
    FERROLINK_POSITIONER_SECONDARY_ANGLE = 40, /* (0018,1511) */
    FERROLINK_SERIES_NUMBER = 41,           /* (0020,0011) */
    FERROLINK_SERIES_DESCRIPTION = 42,      /* (0008,103E) */
    FERROLINK_BODY_PART_EXAMINED = 43,      /* (0018,0015) */
    FERROLINK_PROTOCOL_NAME = 44,           /* (0018,1030) */
    FERROLINK_ACQUISITION_NUMBER = 45,      /* (0020,0012) */
    FERROLINK_IMAGE_COMMENTS = 46,          /* (0020,4000) */
    FERROLINK_MANUFACTURER = 47,            /* (0008,0070) */
    FERROLINK_MANUFACTURERS_MODEL_NAME = 48, /* (0008,1090) */
    FERROLINK_STATION_NAME = 49,            /* (0008,1010) */
    FERROLINK_LATERALITY = 50,              /* (0020,0060) */
    FERROLINK_LOSSY_IMAGE_COMPRESSION = 51, /* (0028,2110) */
    FERROLINK_OTHER_PATIENT_IDS = 52,       /* (0010,1000) */
    FERROLINK_OTHER_PATIENT_NAMES = 53,     /* (0010,1001) */
    FERROLINK_ETHNIC_GROUP = 54,            /* (0010,2160) */
    FERROLINK_PATIENT_COMMENTS = 55,        /* (0010,4000) */
    FERROLINK_REFERRING_PHYSICIANS_NAME = 56, /* (0008,0090) */
    FERROLINK_ACCESSION_NUMBER = 57,        /* (0008,0050) */
    FERROLINK_STUDY_DESCRIPTION = 58,       /* (0008,1030) */
    FERROLINK_PHYSICIANS_OF_RECORD = 59,    /* (0008,1048) */
    FERROLINK_NAME_OF_PHYSICIANS_READING_STUDY = 60, /* (0008,1060) */
    FERROLINK_ADMITTING_DIAGNOSES_DESCRIPTION = 61,  /* (0008,1080) */
    FERROLINK_PATIENTS_SIZE = 62,           /* (0010,1020) */
    FERROLINK_PATIENTS_WEIGHT = 63,         /* (0010,1030) */
    FERROLINK_OCCUPATION = 64,              /* (0010,2180) */
    FERROLINK_ADDITIONAL_PATIENT_HISTORY = 65, /* (0010,21B0) */
    FERROLINK_OPERATORS_NAME = 66,          /* (0008,1070) */
    FERROLINK_INSTITUTION_NAME = 67,        /* (0008,0080) */
    FERROLINK_REQUESTED_PROCEDURE_DESCRIPTION = 68, /* (0032,1060) */
    FERROLINK_SERIES_DATE = 69,             /* (0008,0021) */
    FERROLINK_SERIES_TIME = 70,             /* (0008,0031) */
    FERROLINK_PERFORMING_PHYSICIANS_NAME = 71, /* (0008,1050) */
    FERROLINK_PATIENT_POSITION = 72,        /* (0018,5100) */
    FERROLINK_SMALLEST_PIXEL_VALUE_IN_SERIES = 73, /* (0028,0108) */
    FERROLINK_LARGEST_PIXEL_VALUE_IN_SERIES = 74   /* (0028,0109) */
};

/* The attributes of one received object. */
typedef struct DicomAttributeTable {
    const char* entry[FERROLINK_ATTRIBUTE_COUNT];
} DicomAttributeTable;

/* What the service passes with each received object; valid only until the callback returns. */
typedef struct ReceivedFileNotice {
    const DicomAttributeTable* attributes;
    char fileName[256];     /* full path of the stored file, UTF-8, zero-terminated (cut at 255 bytes) */
    int32_t threadNumber;   /* id of the receiving thread */
    char callingAeTitle[17]; /* the peer's AE title, zero-terminated, without padding */
    int32_t refusal;        /* why the object was refused (FERROLINK_REFUSED_...); 0 when stored */
    int32_t systemError;    /* the system's error number (errno) behind a refusal for writing; else 0 */
} ReceivedFileNotice;

/* Status value of a notice for an object that was received and stored. */
#define FERROLINK_STATUS_STORED 2
/* Status value of a notice for an object refused (0xA700) as it came, for the reason in refusal:
   nothing was stored, fileName is empty and the attributes hold its SOP Class and SOP Instance
   UIDs only. The response has gone to the peer already; the callback's result is ignored. For
   FERROLINK_REFUSED_COMMAND_TOO_LARGE no object came: the peer's association was aborted, and the
   attributes are all empty. */
#define FERROLINK_STATUS_REFUSED 3
/* Status value of a notice asked once an object is whole and checked, before its file takes its
   name (fileName) and before the notice of status 2. The callback answers what stands for the
   record of the object (its SOP Instance UID) as it is now: FERROLINK_PLACING_NOT_RECORDED when
   nothing of it is recorded, else its revision, from 1 to 2147483647, which every write of the
   record changes to one it never had before, or FERROLINK_PLACING_UNKNOWN when the callback cannot
   tell. Only a copy of an object that may be recorded is noted on stable storage, with the
   revision, before it is named, so that a start after a run that ended in between has the record
   follow the copy while the record is still at that revision, or, for an answer that could not
   tell, while there is no record at all (a copy of an object not recorded is found and recorded as
   any file without a record). A callback that handles status 2 only returns 0 here. */
#define FERROLINK_STATUS_PLACING 4

/* Answers to a notice of status FERROLINK_STATUS_PLACING other than a revision (any other value below
   1 counts as FERROLINK_PLACING_UNKNOWN). */
#define FERROLINK_PLACING_UNKNOWN 0
#define FERROLINK_PLACING_NOT_RECORDED (-1)

/* Reasons of a refusal. */
#define FERROLINK_REFUSED_TOO_LARGE 1   /* larger than the largest object the service takes */
#define FERROLINK_REFUSED_NO_ROOM 2     /* would leave less than the reserve free on a disk */
#define FERROLINK_REFUSED_CANNOT_WRITE 3 /* the receive folder, or one below it, takes no file
                                            (permissions, a read-only disk, a file in its place) */
#define FERROLINK_REFUSED_WRITE_FAILED 4 /* writing the file or putting it on stable storage failed */
#define FERROLINK_REFUSED_FOLDER_GONE 5  /* the receive folder is not there while the disk it was
                                            taken into use on is */
#define FERROLINK_REFUSED_DISK_GONE 6    /* the disk the receive folder was taken into use on is not
                                            there (unmounted, pulled, not mounted yet); receiving
                                            goes on once it is back at its place */
#define FERROLINK_REFUSED_UNMARKED 7     /* the folder at the receive folder's place carries no mark
                                            (another disk, a folder made anew, the mark removed) */
#define FERROLINK_REFUSED_MARK_CHANGED 8 /* the folder at the receive folder's place carries another
                                            mark than the one taken into use, or a damaged one */
#define FERROLINK_REFUSED_NOT_IN_USE 9   /* no folder was taken into use as the receive folder */
#define FERROLINK_REFUSED_COMMAND_TOO_LARGE 10 /* the peer sent a command larger than 64 KB (by its
                                                  bytes or by a length it declares) or one not made
                                                  of command elements; its association was aborted */

/* Called once per stored object on a receiving thread; the C-STORE response waits for it.
   Returns 0 when the object was recorded; anything else fails that C-STORE (the peer sends
   again) and the stored file is removed unless it was there before. Called as well, once the
   object's last byte has come, for an object refused for its size, the disk's room, a folder that
   takes no file or is gone, or a failed write (status FERROLINK_STATUS_REFUSED), once an
   association aborted for its command has ended (the same status), and before a
   stored object's file is named (status FERROLINK_STATUS_PLACING, answered with a revision or a
   FERROLINK_PLACING_... value); a callback that handles status 2 only may ignore those and
   return 0. */
typedef int32_t (*dicom_storescp_callback)(const int32_t* status, const ReceivedFileNotice* notice);

/* Results of dicom_storescp_execute. */
#define FERROLINK_OK 0
#define FERROLINK_ERROR_ARGUMENT (-1)   /* port outside 1..65535, empty or invalid AE title, empty folder, no callback */
#define FERROLINK_ERROR_RUNNING (-2)    /* the service already runs, or still stores an object of its last run */
#define FERROLINK_ERROR_FOLDER (-3)     /* the receive folder cannot be made or marked */
#define FERROLINK_ERROR_LISTEN (-4)     /* the port cannot be opened (in use, no permission) */
#define FERROLINK_ERROR_INTERNAL (-5)

/* Starts the service on the port under the AE title, storing below the folder, and returns at once.
   Only associations called with this AE title are accepted. A peer has 5 s to send its whole
   association request; an association on which nothing arrives for 30 s is aborted, and so is one
   whose command goes past 64 KB, as soon as it does. When 64
   connections are served, a new one takes the place of the one that has waited longest (at
   least a second) for its peer. The folder carries a mark at its top (the hidden file
   ".receive-folder-id", copied along with the folder): objects are stored only while the folder at
   its path carries the mark of the folder taken into use, and the folder is never made while
   receiving. Started this way, the service takes the folder at its path into use itself (made
   when missing and its parent is there; marked unless it carries a mark). Returns FERROLINK_OK or
   an error above. */
FERROLINK_API int32_t dicom_storescp_execute(int32_t port, const char* aeTitle, const char* folder,
                                             dicom_storescp_callback callback);

/* Returns nonzero while the service accepts associations. */
FERROLINK_API int32_t dicom_storescp_isrunning(void);

/* Stops accepting associations and closes the port. Associations in progress end: one whose
   object is being stored once that object is answered, the others at once. Returns once they
   have ended, so once every object already taken is stored, its callback has returned and it is
   answered; no callback comes after this returns. Returns FERROLINK_OK, or
   FERROLINK_ERROR_INTERNAL when the port could not be closed or an object was still being stored
   after two minutes (calling again waits again). */
FERROLINK_API int32_t dicom_storescp_terminate(void);

#ifdef __cplusplus
}
#endif

#endif /* FERROLINK_H */
