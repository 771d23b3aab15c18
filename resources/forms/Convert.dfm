object fConvert: TfConvert
  Left = 320
  Top = 240
  BorderStyle = bsToolWindow
  Caption = 'MP3 To Wave file'
  ClientWidth = 400
  ClientHeight = 150
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Position = poScreenCenter
  object Gauge: TZelGauge
    Left = 16
    Top = 12
    Width = 368
    Height = 22
    ForeColor = clNavy
  end
  object labSource: TLabel
    Left = 16
    Top = 48
    Caption = 'Mp3 File:'
  end
  object labDec: TLabel
    Left = 16
    Top = 72
    Caption = 'Wave file:'
  end
  object btnConvert: TButton
    Left = 16
    Top = 108
    Width = 140
    Height = 25
    Caption = 'Select Mp3 file'
    OnClick = btnConvertClick
  end
  object Button2: TButton
    Left = 294
    Top = 108
    Width = 90
    Height = 25
    Caption = 'Done'
    OnClick = Button2Click
  end
  object AudioFile: TZelAudioFile
  end
  object WaveFile: TZelWaveFile
    Wave.FileMustExist = False
  end
  object Trigger: TZelTrigger
    Input = AudioFile
    Output = WaveFile
    BufferSize = 1048576
    Interval = 0
    OnStart = TriggerStart
    OnStop = TriggerStop
    OnBufferReady = TriggerBufferReady
  end
end
