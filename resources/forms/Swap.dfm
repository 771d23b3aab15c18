object fSwap: TfSwap
  Left = 320
  Top = 240
  BorderStyle = bsDialog
  Caption = 'Swap channels in a wave file'
  ClientWidth = 420
  ClientHeight = 122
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
    Caption = 'Swapped Wave file: '
  end
  object Button1: TButton
    Left = 16
    Top = 80
    Width = 220
    Height = 25
    Caption = 'Load and swap left and right channel'
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 312
    Top = 80
    Width = 90
    Height = 25
    Caption = 'Done'
    OnClick = Button2Click
  end
  object SrcFile: TZelWaveFile
    Wave.TimeFormat = tfByte
  end
  object DstFile: TZelWaveFile
    Wave.TimeFormat = tfByte
    Wave.FileMustExist = False
  end
end
