object fSplit: TfSplit
  Left = 320
  Top = 240
  BorderStyle = bsDialog
  Caption = 'Split Stereo Wave file in two Mono files'
  ClientWidth = 420
  ClientHeight = 150
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Position = poScreenCenter
  object labSource: TLabel
    Left = 16
    Top = 16
    Caption = 'Stereo Wave file :'
  end
  object labdest: TLabel
    Left = 16
    Top = 44
    Caption = 'Splited Wave file L: '
  end
  object Label2: TLabel
    Left = 16
    Top = 72
    Caption = 'Splited Wave file R: '
  end
  object Button1: TButton
    Left = 16
    Top = 108
    Width = 200
    Height = 25
    Caption = 'Load and Split wave file'
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 312
    Top = 108
    Width = 90
    Height = 25
    Caption = 'Done'
    OnClick = Button2Click
  end
  object OpenDialog1: TOpenDialog
    DefaultExt = 'wav'
    Filter = 'Wave-Files(*.wav)|*.wav'
    Title = 'Open Wave File'
  end
  object SrcFile: TZelWaveFile
    Wave.TimeFormat = tfByte
  end
  object LeftFile: TZelWaveFile
    Wave.TimeFormat = tfByte
    Wave.FileMustExist = False
  end
  object RightFile: TZelWaveFile
    Wave.TimeFormat = tfByte
    Wave.FileMustExist = False
  end
end
