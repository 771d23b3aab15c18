object DemoForm: TDemoForm
  Left = 60
  Top = 60
  BorderStyle = bsNone
  Caption = 'Sonarwick demo'
  ClientWidth = 320
  ClientHeight = 200
  Color = clWhite
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  KeyPreview = True
  OnCreate = FormCreate
  object TopPanel: TPanel
    Left = 0
    Top = 0
    Width = 320
    Height = 48
    Align = alTop
    TabOrder = 1
    object Meter: TDemoMeter
      Left = 8
      Top = 8
      Width = 100
      Height = 32
      Color = clBlack
      TabOrder = 0
      TabStop = True
    end
    object Lamp: TDemoLamp
      Left = 120
      Top = 8
      Width = 32
      Height = 32
      Color = clRed
      Cursor = crHandPoint
      OnClick = LampClick
    end
  end
  object BottomPanel: TPanel
    Height = 24
    Align = alBottom
    Alignment = taLeftJustify
    Caption = 'Status'
    Font.Style = [fsBold]
    TabOrder = 2
  end
  object LeftPanel: TPanel
    Width = 80
    Align = alLeft
    BevelOuter = bvLowered
    Caption = 'Left'
    TabOrder = 0
  end
  object ClientPanel: TPanel
    Align = alClient
    BevelInner = bvRaised
    BorderWidth = 4
    Color = clSilver
    TabOrder = 3
  end
end
