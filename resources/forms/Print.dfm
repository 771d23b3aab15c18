object fPrint: TfPrint
  Left = 0
  Top = 0
  BorderStyle = bsNone
  Caption = 'fPrint'
  ClientWidth = 766
  ClientHeight = 996
  Color = clWhite
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  OnCreate = FormCreate
  object Label1: TLabel
    Left = 15
    Top = 24
    Width = 730
    Height = 64
    Alignment = taCenter
    AutoSize = False
    Caption = 'Spectrum Halvion pro'
    Font.Color = clBlack
    Font.Height = -56
    Font.Name = 'Times New Roman'
    Transparent = True
  end
  object Label2: TLabel
    Left = 320
    Top = 92
    Alignment = taCenter
    Caption = 'Tarv-Products'
    Font.Color = clBlack
    Font.Height = -21
    Font.Name = 'Times New Roman'
    Transparent = True
  end
  object Label3: TLabel
    Left = 293
    Top = 120
    Alignment = taCenter
    Caption = 'programmable analysis software'
    Font.Color = clBlack
    Font.Height = -13
    Font.Name = 'Times New Roman'
    Transparent = True
  end
  object Label4: TLabel
    Left = 311
    Top = 140
    Alignment = taCenter
    Caption = 'www.example.com'
    Font.Color = clBlack
    Font.Height = -13
    Font.Name = 'Times New Roman'
    Transparent = True
  end
  object labProd: TLabel
    Left = 32
    Top = 180
    Width = 709
    Height = 21
    Alignment = taCenter
    AutoSize = False
    Caption = 'Tarv-Products'
    Font.Color = clBlack
    Font.Height = -16
    Font.Name = 'Times New Roman'
    Font.Style = [fsBold]
    Transparent = True
  end
  object Label5: TLabel
    Left = 32
    Top = 672
    Width = 705
    Height = 305
    AutoSize = False
    Font.Color = clBlack
    Font.Height = -16
    Font.Name = 'Arial'
    Transparent = True
    WordWrap = True
  end
end
