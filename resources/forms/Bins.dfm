object FrmSavBin: TFrmSavBin
  Left = 300
  Top = 200
  BorderStyle = bsToolWindow
  Caption = 'Load Keyboard short cut'
  ClientWidth = 470
  ClientHeight = 200
  Color = clBlack
  Font.Color = clAqua
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Position = poScreenCenter
  object labTitle: TLabel
    Left = 8
    Top = 8
    Caption = 'Spectrum Halvion Data Value'
    Font.Color = clWhite
    Font.Style = [fsBold]
  end
  object labKey1: TLabel
    Left = 8
    Top = 40
    Caption = 'F9'
  end
  object labSlot1: TZelLEDLABEL
    Left = 40
    Top = 36
    Caption = 'DEFAULT'
    NumChars = 21
    Color = clBlack
    LEDColor = clLime
  end
  object SpeedButton7: TZelSpeedButton
    Left = 320
    Top = 36
    Width = 56
    Height = 22
    Caption = 'Load'
    OnClick = SpeedButton7Click
  end
  object labKey2: TLabel
    Left = 8
    Top = 72
    Caption = 'F10'
  end
  object labSlot2: TZelLEDLABEL
    Left = 40
    Top = 68
    Caption = 'DEFAULT'
    NumChars = 21
    Color = clBlack
    LEDColor = clLime
  end
  object SpeedButton9: TZelSpeedButton
    Left = 320
    Top = 68
    Width = 56
    Height = 22
    Caption = 'Load'
    OnClick = SpeedButton9Click
  end
  object labKey3: TLabel
    Left = 8
    Top = 104
    Caption = 'F11'
  end
  object labSlot3: TZelLEDLABEL
    Left = 40
    Top = 100
    Caption = 'DEFAULT'
    NumChars = 21
    Color = clBlack
    LEDColor = clLime
  end
  object SpeedButton11: TZelSpeedButton
    Left = 320
    Top = 100
    Width = 56
    Height = 22
    Caption = 'Load'
    OnClick = SpeedButton11Click
  end
  object labKey4: TLabel
    Left = 8
    Top = 136
    Caption = 'F12'
  end
  object labSlot4: TZelLEDLABEL
    Left = 40
    Top = 132
    Caption = 'DEFAULT'
    NumChars = 21
    Color = clBlack
    LEDColor = clLime
  end
  object SpeedButton13: TZelSpeedButton
    Left = 320
    Top = 132
    Width = 56
    Height = 22
    Caption = 'Load'
    OnClick = SpeedButton13Click
  end
  object imgKeys: TImage
    Left = 392
    Top = 36
    Width = 64
    Height = 118
    Hint = 'You can load Short cut for the keyboard here'
    ShowHint = True
  end
  object btnClose: TButton
    Left = 195
    Top = 168
    Width = 80
    Height = 25
    Caption = 'Close'
    OnClick = btnCloseClick
  end
end
