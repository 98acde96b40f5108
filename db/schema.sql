-- The database data.mdb shared by Vastrel and Quenvar: every table, its indexes and the delivered rows.
-- Callers read columns by position, so the column order of every table is fixed.
-- Dates are text yyyy-mm-dd, times text hh:mm:ss.

BEGIN;

-- Reports: one row per written report.
CREATE TABLE reports (
  ctid            INTEGER PRIMARY KEY AUTOINCREMENT,
  brname          TEXT,
  sex             TEXT,
  age             NUMERIC,
  ageunit         TEXT,
  bedid           TEXT,
  sectionoffice   TEXT,
  utpatientid     TEXT,
  inpatientid     TEXT,
  pgdate          TEXT,
  rpdate          TEXT,
  pgdr            TEXT,
  rpdr            TEXT,
  facility        TEXT,
  times           REAL,
  part            TEXT,
  checktechnique  TEXT,
  checkname       TEXT,
  checksymptom    TEXT,
  checkconclusion TEXT,
  obligate1       NUMERIC,
  obligate2       TEXT,
  obligate3       TEXT,
  obligate4       TEXT,
  obligate5       TEXT,
  picsource1      TEXT,
  picsource2      TEXT,
  picsource3      TEXT,
  picsource4      TEXT,
  picture1        BLOB,
  picture2        BLOB,
  picture3        BLOB,
  picture4        BLOB,
  obligate6       INTEGER,
  obligate7       TEXT,
  obligate8       TEXT DEFAULT 'N',
  obligate9       TEXT
);
CREATE INDEX reports_rpdate ON reports(rpdate);
CREATE INDEX reports_obligate5 ON reports(obligate5);

-- Common descriptions: one phrase per grid cell (row, col) of each of the eight categories.
CREATE TABLE cyms (
  flid  INTEGER NOT NULL,
  "row" INTEGER NOT NULL,
  col   INTEGER NOT NULL,
  txtms TEXT,
  PRIMARY KEY (flid, "row", col)
);

-- Received patients: one row per received study, never merged.
CREATE TABLE Patient (
  PatientID         TEXT,
  PatientsBirthDate TEXT,
  PatientsSex       TEXT,
  PatientBirthTime  TEXT,
  OtherPatientID    TEXT,
  OtherPatientNames TEXT,
  EthnicGroup       TEXT,
  PatientComments   TEXT,
  PatientUID        INTEGER PRIMARY KEY AUTOINCREMENT,
  PatientsName      TEXT
);

-- Received studies; Status holds the ctid of the report made from the study, as text.
CREATE TABLE Study (
  PatientID                     TEXT,
  StudyInstanceUID              TEXT,
  StudyDate                     TEXT,
  StudyTime                     TEXT,
  ReferringPhysiciansName       TEXT,
  StudyID                       TEXT,
  AccessionNumber               TEXT,
  StudyDescription              TEXT,
  PhysiciansOfRecord            TEXT,
  NameOfPhysiciansReadingStudy  TEXT,
  AdmittingDiagnosesDescription TEXT,
  PatientsAge                   TEXT,
  PatientsSize                  TEXT,
  PatientsWeight                TEXT,
  Occupation                    TEXT,
  AdditionalPatientHistory      TEXT,
  Modality                      TEXT,
  OperatorsName                 TEXT,
  AccessDate                    TEXT,
  AccessTime                    TEXT,
  Status                        TEXT,
  PatientUID                    INTEGER,
  Attr67                        TEXT,
  Attr68                        TEXT
);
CREATE UNIQUE INDEX Study_StudyInstanceUID ON Study(StudyInstanceUID);
CREATE INDEX Study_PatientUID ON Study(PatientUID);
CREATE INDEX Study_Status ON Study(Status);
CREATE INDEX Study_AccessDate ON Study(AccessDate);

-- Received series; ReferencedStudyComponent is the study's StudyInstanceUID.
CREATE TABLE Series (
  Modality                   TEXT,
  SeriesInstanceUID          TEXT,
  SeriesNumber               TEXT,
  Laterality                 TEXT,
  SeriesDate                 TEXT,
  SeriesTime                 TEXT,
  PerformingPhysiciansName   TEXT,
  ProtocolName               TEXT,
  SeriesDescription          TEXT,
  OperatorsName              TEXT,
  ReferencedStudyComponent   TEXT,
  BodyPartExamined           TEXT,
  PatientPosition            TEXT,
  SmallestPixelValueInSeries TEXT,
  LargestPixelValueInSeries  TEXT,
  Attr49                     TEXT
);
CREATE UNIQUE INDEX Series_SeriesInstanceUID ON Series(SeriesInstanceUID);
CREATE INDEX Series_ReferencedStudyComponent ON Series(ReferencedStudyComponent);

-- Received images (SOP instances); InstanceNumber carries attribute entry 14, Instance Number (0020,0013).
-- PatientID, after the listed columns, is the image's own Patient ID (0010,0020): with Modality,
-- SeriesNumber and SOPInstanceUID it names the image's file below the receive folder.
-- ReceiveDir is the receive folder the file was stored under, as the setting gave it (a relative
-- one lies in the program folder); Null in rows from before it was kept: the folder set now.
-- Revision goes up with every write of the row (never back, also past a delete: see DeletedImage),
-- so that what the receiver noted of a row tells whether the row was written since.
CREATE TABLE dcmImage (
  SOPInstanceUID    TEXT,
  SeriesInstanceUID TEXT,
  StudyInstanceUID  TEXT,
  Modality          TEXT,
  InstanceNumber    TEXT,
  Attr15            TEXT,
  Attr16            TEXT,
  Attr17            TEXT,
  Attr18            TEXT,
  Attr19            TEXT,
  Attr20            TEXT,
  Attr21            TEXT,
  Attr22            TEXT,
  Attr23            TEXT,
  Attr24            TEXT,
  Attr25            TEXT,
  Attr26            TEXT,
  Attr27            TEXT,
  Attr28            TEXT,
  Attr29            TEXT,
  Attr30            TEXT,
  Attr31            TEXT,
  Attr32            TEXT,
  Attr33            TEXT,
  Attr34            TEXT,
  Attr35            TEXT,
  Attr36            TEXT,
  Attr37            TEXT,
  Attr0             TEXT,
  Attr38            TEXT,
  Attr39            TEXT,
  Attr40            TEXT,
  SeriesNumber      TEXT,
  SeriesDescription TEXT,
  BodyPartExamined  TEXT,
  ProtocolName      TEXT,
  Attr45            TEXT,
  Attr46            TEXT,
  Attr47            TEXT,
  Attr48            TEXT,
  Attr49            TEXT,
  Laterality        TEXT,
  Attr51            TEXT,
  PatientID         TEXT,
  ReceiveDir        TEXT,
  Revision          INTEGER DEFAULT 1
);
-- Images are looked up by their own UID and listed by study; every further index would be one
-- more page written with each received object.
CREATE UNIQUE INDEX dcmImage_SOPInstanceUID ON dcmImage(SOPInstanceUID);
CREATE INDEX dcmImage_StudyInstanceUID ON dcmImage(StudyInstanceUID);

-- Images whose study a user deleted: a copy of one left in a receive folder (a copied folder, an
-- interrupted re-send) is not recorded again when the receiver starts. Receiving the image again
-- takes it off the list, and its new row goes on from the Revision its row had.
CREATE TABLE DeletedImage (SOPInstanceUID TEXT PRIMARY KEY, Revision INTEGER);

-- Users who may log in: id, name, password (Null = none, else a salted hash) and the rights qx1 to qx8.
CREATE TABLE "user" (
  userid       TEXT NOT NULL PRIMARY KEY,
  username     TEXT,
  userpassword TEXT,
  qx1          INTEGER,
  qx2          INTEGER,
  qx3          INTEGER,
  qx4          INTEGER,
  qx5          INTEGER,
  qx6          INTEGER,
  qx7          INTEGER,
  qx8          INTEGER
);

-- Departments; ksid is a number written as text.
CREATE TABLE section (
  ksid   TEXT NOT NULL PRIMARY KEY,
  ksname TEXT
);

-- Requesting physicians; ksid is the department's code as decimal digits.
CREATE TABLE doctor (
  dcid   TEXT NOT NULL PRIMARY KEY,
  dcname TEXT,
  ksid   TEXT
);

-- Stent types.
CREATE TABLE checkjs (
  smjsid TEXT NOT NULL PRIMARY KEY,
  smjs   TEXT
);

-- Catheter types.
CREATE TABLE checkxl (
  smjsid TEXT NOT NULL PRIMARY KEY,
  smjs   TEXT
);

-- Contrast-agent types.
CREATE TABLE checkzy (
  smjsid TEXT NOT NULL PRIMARY KEY,
  smjs   TEXT
);

-- Term library; entries whose keyword fl is 'V' are the editor's symbols.
CREATE TABLE zymc (
  id   INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT,
  fl   TEXT
);

-- Template library, first level: angiography vessels.
CREATE TABLE bodypart (
  partid   INTEGER PRIMARY KEY AUTOINCREMENT,
  partname TEXT
);

-- Template library, second level: classifications of a vessel.
CREATE TABLE assortpart (
  assortid   INTEGER PRIMARY KEY AUTOINCREMENT,
  assortname TEXT,
  partid     INTEGER
);
CREATE INDEX assortpart_partid ON assortpart(partid);

-- Template library, third level: templates of a classification; obligate1 to obligate4 are reserve columns.
CREATE TABLE templet (
  mbid            INTEGER PRIMARY KEY AUTOINCREMENT,
  assortid        INTEGER,
  obligate1       TEXT,
  obligate2       TEXT,
  checkname       TEXT,
  checksymptom    TEXT,
  checkconclusion TEXT,
  obligate3       TEXT,
  obligate4       TEXT
);
CREATE INDEX templet_assortid ON templet(assortid);

-- Report item names; the k-th row in xmid order names item k of the editor, the templates and the printed page.
CREATE TABLE bgxm (
  xmid TEXT NOT NULL PRIMARY KEY,
  xmmc TEXT,
  sjlx TEXT
);

-- Delivered rows.

-- The built-in administrator: no password, every right.
INSERT INTO "user" (userid, username, userpassword, qx1, qx2, qx3, qx4, qx5, qx6, qx7, qx8)
  VALUES ('admin', '管理员', NULL, 1, 1, 1, 1, 1, 1, 1, 1);

-- The 25 report items in layout order.
INSERT INTO bgxm (xmid, xmmc, sjlx) VALUES
  ('01', 'DSA号',    '文本'),
  ('02', '病人姓名', '文本'),
  ('03', '性别',     '文本'),
  ('04', '年龄',     '数字'),
  ('05', '联系方式', '文本'),
  ('06', '科室',     '文本'),
  ('07', '申请医师', '文本'),
  ('08', '床号',     '文本'),
  ('09', '住院号',   '文本'),
  ('10', '门诊号',   '文本'),
  ('11', '诊疗日期', '日期'),
  ('12', '诊疗次数', '数字'),
  ('13', '报告医师', '文本'),
  ('14', '复核医师', '文本'),
  ('15', '收费金额', '数字'),
  ('16', '临床诊断', '文本'),
  ('17', '造影血管', '文本'),
  ('18', '支架类型', '文本'),
  ('19', 'DSA征象',  '文本'),
  ('20', '诊疗建议', '文本'),
  ('21', '诊疗名称', '文本'),
  ('22', '机器名称', '文本'),
  ('23', '报告日期', '日期'),
  ('24', '导管类型', '文本'),
  ('25', '造影剂',   '文本');

-- The report editor's symbol buttons: arrows, comparisons and units of a DSA report.
INSERT INTO zymc (name, fl) VALUES
  ('→', 'V'), ('←', 'V'), ('↑', 'V'), ('↓', 'V'), ('≥', 'V'), ('≤', 'V'), ('±', 'V'), ('×', 'V'),
  ('÷', 'V'), ('≈', 'V'), ('≠', 'V'), ('~', 'V'), ('°', 'V'), ('℃', 'V'), ('%', 'V'), ('‰', 'V'),
  ('Φ', 'V');

-- An empty phrase cell for every category (1 to 8), grid row (0 to 63) and grid column (0 to 15).
INSERT INTO cyms (flid, "row", col, txtms)
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 63)
  SELECT f.i + 1, r.i, c.i, NULL
    FROM n AS f, n AS r, n AS c
   WHERE f.i < 8 AND c.i < 16
   ORDER BY 1, 2, 3;

COMMIT;
