#pragma once
// The clip and record-train searches behind commands 6 and 7: one server, or
// every connected server in the registry's order, each record tested with
// the filters of the criteria.
//
// Lock order: the periodic save holds the registry's server lock while it
// takes each server's clip lock, so a search never asks the registry
// anything while it holds a clip or record-train lock. The port states that
// the timecode filter needs for recordings still growing are copied first,
// with no clip lock held.

#include <QMap>
#include <QString>
#include <QVector>

#include "ClipInfo.h"
#include "FileFilter.h"
#include "RecordTrainInfo.h"

class QVRDeviceCtrl;
class QVRDeviceManager;

namespace ClipSearch {

// Current length of every recording port of every opened server (server id
// -> file name -> length in frames), copied with no clip lock held.
RecordingLengthLookup recordingLengths(QVRDeviceManager *registry);

// Appends the used clip-table entries of one server that pass every filter,
// in table order. The caller holds no lock of any server; without lengths
// they are copied here when the timecode criterion needs them. False when the server's file list did not arrive within
// the control's ready wait (nothing appended).
bool searchClips(QVRDeviceCtrl &ctrl, QVector<qvr::ClipInfo> &out, const QMap<qint32, QString> &criteria,
                 const RecordingLengthLookup &lengths = RecordingLengthLookup());
// The record trains of one server that pass the timecode and date filters,
// in ascending number.
bool searchRecordTrains(QVRDeviceCtrl &ctrl, QVector<qvr::RecordTrainInfo> &out,
                        const QMap<qint32, QString> &criteria,
                        const RecordingLengthLookup &lengths = RecordingLengthLookup());

// Over the registry: serverId empty means every connected server.
QVector<qvr::ClipInfo> clipsOf(QVRDeviceManager *registry, const QString &serverId,
                               const QMap<qint32, QString> &criteria);
QVector<qvr::RecordTrainInfo> recordTrainsOf(QVRDeviceManager *registry, const QString &serverId,
                                             const QMap<qint32, QString> &criteria);

}  // namespace ClipSearch
