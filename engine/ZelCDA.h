// The file class of audio-CD tracks, named by the files the system shows for them
// (D:\Track01.cda): it turns the name into a drive, a track and its frame range, and
// delivers the track through a reader it owns.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ZelAudio.h"
#include "engine/ZelCDRead.h"

// The 0-based track of a "TrackNN.cda" name: the digits after "Track" less one; -1
// when there are none. Checking additionally gives -1 for a name without ".CDA".
int32_t TrackFromCdaName(const std::string& Name, bool Checking = false);

class TZelCDAFile : public TZelCustomFile {
  DECLARE_CLASS(TZelCDAFile, TZelCustomFile)

  explicit TZelCDAFile(TComponent* AOwner);
  ~TZelCDAFile() override;
  void BeforeDestruction() override;
  static std::vector<TPropInfo> PublishedProps();

  static TZelAudioFileType GetFileType() { return ftCDA; }
  static bool IsValidFile(const std::string& FileName);
  static bool GetFileInfo(const std::string& FileName, TZelAudioFileInfo& Info);
  static std::string GetFilter() { return "Digital Audio File (*.cda)|*.cda"; }
  static std::string GetExtensions() { return "*.cda"; }
  const TZelFileClass& FileClass() const override { return FileClassOf<TZelCDAFile>(); }

  // Lets go of the drive and forgets the name.
  void CloseTrack();
  bool GetTrackInfo(TZelAudioTag& Tag);

  int32_t GetBlockSize() override { return TZelCDReader::FrameBytes; }
  bool GetEmpty() override { return FFileName.empty(); }
  int32_t GetTime() override;
  std::string GetFileName() override { return FFileName; }
  void SetFileName(const std::string& Value) override;
  void SetEnabled(bool Value) override;
  int32_t GetPosition() override { return GetTimePosition(); }
  void SetPosition(int32_t Value) override { SetTimePosition(Value); }
  int32_t GetTimePosition() override;
  void SetTimePosition(int32_t Value) override;
  void AbortRead() override;
  bool ReadTag(TZelAudioTag& Tag) override { return GetTrackInfo(Tag); }

  TZelCDReader* GetReader() const { return FReader; }
  int32_t GetTrack() const { return FTrack; }
  bool GetTrackOpen() const { return FTrackOpen; }

 private:
  std::string FFileName;
  int32_t FTrack = -1;
  bool FTrackOpen = false;
  TZelCDReader* FReader = nullptr;
};

void RegisterZelCDA();
